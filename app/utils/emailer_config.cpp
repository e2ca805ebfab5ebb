/*
 * Turns the downloaded mail configuration into an EmailerConfig in two stages: decrypt undoes
 * Base64, AES-256-CTR and PKCS#7 padding and parses the result as a JSON object, and fromJson
 * checks each member and copies it out. Every failure goes through fail, so the caller sees one
 * Error prefixed with "Mail configuration: ".
 */
#include "utils/emailer_config.h"

#include <QStringDecoder>
#include <QUrl>
#include <openssl/evp.h>

#include <memory>

#include "toolkit/error.h"
#include "utils/json_reader.h"
#include "utils/mail_message.h"

namespace quenmar {

namespace {

constexpr int blockSize = 16;

[[noreturn]] void fail(const char* what) { throw toolkit::Error(std::string("Mail configuration: ") + what); }

QByteArray aes256Ctr(const QByteArray& input, const QByteArray& key, const QByteArray& iv) {
    // EVP takes bare pointers and reads 32 key bytes and 16 IV bytes from them, so arrays of other
    // sizes are refused first.
    if (key.size() != 32 || iv.size() != blockSize)
        fail("the key takes 32 bytes and the IV 16");
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    // CTR works as a stream: the output is as long as the input and one update fills it, so no
    // final call is made.
    QByteArray output(input.size(), '\0');
    int written = 0;
    if (!context ||
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                          reinterpret_cast<const unsigned char*>(input.constData()),
                          static_cast<int>(input.size())) != 1)
        fail("deciphering failed");
    return output;
}

QByteArray withoutPadding(QByteArray bytes) {
    // The last byte gives the pad length: a plaintext ending in three bytes of value 3 loses those
    // three, while 0, more than 16 or more than the whole text is refused.
    const int padding = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes.back());
    if (padding < 1 || padding > blockSize || padding > bytes.size())
        fail("bad padding");
    for (qsizetype i = bytes.size() - padding; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) != padding)
            fail("bad padding");
    bytes.chop(padding);
    return bytes;
}

bool isHostName(const QString& text) {
    QUrl url;
    // StrictMode refuses characters not allowed in a host, which leaves the URL invalid; an empty
    // text leaves the host empty and is refused too.
    url.setHost(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

QString requiredText(const ordered_json& json, const char* key) {
    const auto value = getJsonValue<QString>(json, {key});
    if (!value)
        fail("a member is missing");
    return *value;
}

QStringList textList(const ordered_json& json, const char* key) {
    const auto member = json.find(key);
    if (member == json.end() || !member->is_array())
        fail("a list is missing");
    QStringList items;
    // Each item, whatever its JSON type, is turned into text by jsonText.
    for (const auto& item : *member)
        items.append(jsonText(item));
    return items;
}

}  // namespace

ordered_json EmailerConfig::decrypt(const QByteArray& text, const QByteArray& key, const QByteArray& iv) {
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        fail("not Base64");
    // The padding always fills to a multiple of 16 bytes, so any other length cannot hold a valid
    // text.
    if (decoded.decoded.size() % blockSize != 0)
        fail("not whole blocks");
    const QByteArray plain = withoutPadding(aes256Ctr(*decoded, key, iv));
    // The plain bytes are checked as UTF-8 before parsing; the decoded string itself is not used.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString unused = utf8.decode(plain);
    if (utf8.hasError())
        fail("not UTF-8");
    std::optional<ordered_json> json = readJson(plain);
    if (!json || !json->is_object())
        fail("not a JSON object");
    return std::move(*json);
}

EmailerConfig EmailerConfig::fromJson(const ordered_json& json) {
    EmailerConfig config;
    config.url = requiredText(json, "url");
    if (!isHostName(config.url))
        fail("the server is not a host name");
    // Read as a 64-bit integer so that values such as 70000 are caught before the narrowing to
    // int.
    const auto port = getJsonValue<std::int64_t>(json, {"port"});
    if (!port || *port < 1 || *port > 65535)
        fail("the port is not from 1 to 65535");
    config.port = static_cast<int>(*port);
    config.username = requiredText(json, "username");
    config.password = requiredText(json, "password");
    config.to = textList(json, "to");
    // Called only to require that "logs" is a list; its items are not kept.
    textList(json, "logs");
    if (config.to.isEmpty())
        fail("no recipient");
    for (const QString& address : config.to)
        if (!isSafeMailAddress(address))
            fail("a recipient holds a line break");
    return config;
}

}  // namespace quenmar
