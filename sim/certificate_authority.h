#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace quenmar::sim {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A certificate with its private key.
struct TlsIdentity {
    std::unique_ptr<X509, X509Free> certificate;
    std::unique_ptr<EVP_PKEY, KeyFree> key;

    std::string certificatePem() const;
    std::string keyPem() const;
};

// The simulator's own certificate authority, made fresh for each run unless one is
// kept in a file: the app trusts it through servers.json and keeps verifying every
// certificate, so a simulator restarted under a running app must keep its authority.
class CertificateAuthority {
public:
    CertificateAuthority();
    // The authority in file (certificate and key, PEM); made and written there, readable
    // by the owner only, when the file does not exist.
    static CertificateAuthority keptIn(const std::filesystem::path& file);

    const TlsIdentity& identity() const { return self_; }

    // A server certificate for the given subject alternative names ("DNS:localhost", "IP:127.0.0.1").
    TlsIdentity issue(const std::string& commonName, const std::string& subjectAltNames) const;

private:
    explicit CertificateAuthority(TlsIdentity self) : self_(std::move(self)) {}

    TlsIdentity self_;
};

}  // namespace quenmar::sim
