/*
 * Creates or loads the simulator's certificate authority with OpenSSL and issues server
 * certificates signed by it. newCertificate builds what every certificate shares: a P-256 key, a
 * random serial, a validity window and a subject. The authority constructor then adds CA
 * extensions and signs itself, while issue adds leaf extensions and signs with the authority's
 * key. Any OpenSSL failure that check sees becomes a runtime_error.
 */
#include "sim/certificate_authority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sim/whole_file.h"

namespace quenmar::sim {

namespace {

// Validity length in days, used for the authority and for every issued certificate alike.
constexpr long validDays = 825;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("certificate: ") + what);
}

std::unique_ptr<EVP_PKEY, KeyFree> newKey() {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

std::unique_ptr<X509, X509Free> newCertificate(EVP_PKEY* key, const std::string& commonName) {
    std::unique_ptr<X509, X509Free> certificate(X509_new());
    check(certificate != nullptr, "allocation");
    X509* x = certificate.get();
    // A version field of 2 means X.509 v3, which the extensions added later require.
    check(X509_set_version(x, 2) == 1, "version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the 128-bit big-endian value positive when it is read as a signed
    // DER integer.
    serial[0] &= 0x7f;  // a positive serial number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x)) != nullptr, "serial");
    BN_free(number);
    // notBefore is set an hour back, so a clock running slightly behind still accepts the
    // certificate.
    check(X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(x), validDays * 24 * 3600) != nullptr, "validity");
    check(X509_set_pubkey(x, key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quenmar Simulator"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    return certificate;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer is passed so that extensions such as the authority key identifier can be taken
    // from it. For the self-signed authority, issuer and subject are the same certificate.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    check(X509_add_ext(certificate, extension, -1) == 1, "extension");
    // X509_add_ext stores its own copy, so the extension made here is freed at once.
    X509_EXTENSION_free(extension);
}

template <typename Write>
std::string pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    check(bio != nullptr && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    // The memory BIO's data has no terminator, so it is copied out with its length before the BIO
    // is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}  // namespace

std::string TlsIdentity::certificatePem() const {
    return pem([this](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); });
}

std::string TlsIdentity::keyPem() const {
    return pem(
        [this](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}

CertificateAuthority::CertificateAuthority() {
    self_.key = newKey();
    self_.certificate = newCertificate(self_.key.get(), "Quenmar Simulator Authority");
    X509* x = self_.certificate.get();
    // Issuer name equals subject name, which makes the authority self-signed. All extensions must
    // be added before X509_sign, because the signature covers them.
    check(X509_set_issuer_name(x, X509_get_subject_name(x)) == 1, "issuer");
    addExtension(x, x, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(x, x, NID_subject_key_identifier, "hash");
    check(X509_sign(x, self_.key.get(), EVP_sha256()) > 0, "signature");
}

CertificateAuthority CertificateAuthority::keptIn(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        CertificateAuthority made;
        // The certificate PEM comes before the key PEM because keptIn reads both back from one BIO
        // in that order.
        WholeFile::write(file, made.self_.certificatePem() + made.self_.keyPem(), WholeFile::Access::ownerOnly);
        return made;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())),
                                                  BIO_free);
    check(bio != nullptr, "PEM");
    TlsIdentity kept;
    kept.certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    // The key is read from where the certificate read stopped in the same BIO.
    kept.key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A file whose certificate and key do not belong together is refused instead of being used.
    check(kept.certificate && kept.key && X509_check_private_key(kept.certificate.get(), kept.key.get()) == 1,
          "the authority file holds no matching certificate and key");
    return CertificateAuthority(std::move(kept));
}

TlsIdentity CertificateAuthority::issue(const std::string& commonName, const std::string& subjectAltNames) const {
    TlsIdentity leaf;
    leaf.key = newKey();
    leaf.certificate = newCertificate(leaf.key.get(), commonName);
    X509* x = leaf.certificate.get();
    X509* issuer = self_.certificate.get();
    check(X509_set_issuer_name(x, X509_get_subject_name(issuer)) == 1, "issuer");
    addExtension(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(x, issuer, NID_ext_key_usage, "serverAuth");
    addExtension(x, issuer, NID_subject_key_identifier, "hash");
    // With keyid:always, the extension fails unless the issuer has a subject key identifier, which
    // the authority constructor adds.
    addExtension(x, issuer, NID_authority_key_identifier, "keyid:always");
    addExtension(x, issuer, NID_subject_alt_name, subjectAltNames.c_str());
    check(X509_sign(x, self_.key.get(), EVP_sha256()) > 0, "signature");
    return leaf;
}

}  // namespace quenmar::sim
