/*
 * Checks the documents the simulator's maker servers publish by reading them as the app does. It
 * covers the version table, the airspace lists and the files they name, the airport archive
 * against its MD5 digest, the ciphered mail document, the URI store and the news feed. The helpers
 * split lines, pull out assignments, hash, unzip, decode hex and decipher with OpenSSL and libzip.
 * Expected values come from MakerContent::defaults, and a test that changes content through
 * sim.state reads the document again afterwards.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <pugixml.hpp>
#include <zip.h>

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim/maker_paths.h"
#include "support/simulator_test.h"

using quenmar::sim::MakerContent;
using quenmar::sim::MakerPaths;

namespace {

// Splits on newline and drops a trailing carriage return, so CRLF and LF text give the same lines.
// A last line without a newline is still kept, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

// Strips blanks and tabs at both ends. For an all-blank string, the first erase removes everything
// and find_last_not_of then gives npos, whose +1 wraps to 0, so the result is empty.
std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// How the app reads the table: lines holding current, $, =, " and ; assign a version.
std::map<std::string, std::string> readVersionTable(const std::string& text) {
    std::map<std::string, std::string> versions;
    for (const std::string& line : lines(text)) {
        if (line.find("current") == std::string::npos || line.find('$') == std::string::npos ||
            line.find('=') == std::string::npos || line.find('"') == std::string::npos ||
            line.find(';') == std::string::npos)
            continue;
        // The key lies between the first $ and the first =, and the value between that = and the
        // first ;. For the line $current_version_tavri = "8.06"; the key is current_version_tavri
        // and the value, trimmed and stripped of quotes, is 8.06.
        const auto dollar = line.find('$');
        const auto equals = line.find('=');
        std::string value = trimmed(line.substr(equals + 1, line.find(';') - equals - 1));
        std::erase(value, '"');
        versions[trimmed(line.substr(dollar + 1, equals - dollar - 1))] = value;
    }
    return versions;
}

// The hex of the MD5 digest, two lowercase digits per byte. EVP_Digest reports 16 bytes for MD5,
// which gives 32 characters.
std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    char hex[3];
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

// Opens an archive held in memory and maps each entry name to its content. ZIP_CHECKCONS makes the
// open fail on an inconsistent archive, which throws. The buffer source does not take ownership of
// bytes, which is still alive when the archive is closed before returning.
std::map<std::string, std::string> unzip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        throw std::runtime_error("not a ZIP archive");
    std::map<std::string, std::string> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries[stat.name] = content;
    }
    zip_close(archive);
    return entries;
}

// Turns each pair of hex digits into one byte and ignores a trailing odd digit, so abc gives the
// single byte 0xab.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Base64, then AES-256-CTR, then PKCS#7 padding off: what the app does with the document.
std::string decipher(const std::string& base64, const std::string& key, const std::string& iv) {
    // Room for 3 bytes per 4 Base64 characters, the most EVP_DecodeBlock writes.
    std::string cipher(base64.size() / 4 * 3, '\0');
    int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(cipher.data()),
                        reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
    // EVP_DecodeBlock counts the = padding as zero bytes, so up to two trailing = signs are taken
    // off its length.
    cipher.resize(static_cast<std::size_t>(length) - std::count(base64.end() - 2, base64.end(), '='));
    // CTR mode itself needs no padding, so a length in whole 16-byte blocks shows the plaintext
    // was PKCS#7-padded before ciphering.
    EXPECT_EQ(cipher.size() % 16, 0u);
    std::string plain(cipher.size(), '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(context, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &length,
                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    EVP_CIPHER_CTX_free(context);
    // The last byte gives the pad length, 1 to 16, and each of the last padding bytes must equal
    // it; a pad of 3 ends the text with three 0x03 bytes.
    const auto padding = static_cast<unsigned char>(plain.back());
    EXPECT_GE(padding, 1);
    EXPECT_LE(padding, 16);
    EXPECT_EQ(plain.substr(plain.size() - padding), std::string(padding, static_cast<char>(padding)));
    plain.resize(plain.size() - padding);
    return plain;
}

nlohmann::json serversJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

}  // namespace

TEST_F(SimulatorTest, VersionTableAssignsEveryVersionKey) {
    const HttpResult table = http.get(url("web", MakerPaths::versionTable));
    ASSERT_EQ(table.status, 200);
    // The parsed table must assign exactly the default version keys, no more and no fewer.
    EXPECT_EQ(readVersionTable(table.body), MakerContent::defaults().versions);
    EXPECT_EQ(table.header("content-type"), "text/plain; charset=utf-8");

    // A change to the running simulator's content shows up in the next table served.
    sim.state().updateContent([](MakerContent& content) { content.versions["current_version_tavri"] = "8.06"; });
    EXPECT_EQ(readVersionTable(http.get(url("web", MakerPaths::versionTable)).body).at("current_version_tavri"),
              "8.06");
}

TEST_F(SimulatorTest, AirspaceListsNameFilesServedNextToThem) {
    const auto content = MakerContent::defaults();
    const std::pair<std::string_view, std::vector<std::string>> lists[] = {
        {MakerPaths::tavriAirspaceList, content.tavriAirspaces},
        {MakerPaths::drovoAirspaceList, content.drovoAirspaces},
    };
    for (const auto& [list, names] : lists) {
        SCOPED_TRACE(std::string(list));
        const HttpResult listed = http.get(url("cache", list));
        ASSERT_EQ(listed.status, 200);
        EXPECT_EQ(lines(listed.body), names);
        // Listed names are relative to the list's own folder: for a list at /a/b/list.txt the
        // folder is /a/b/, with its trailing slash.
        const std::string folder(list.substr(0, list.rfind('/') + 1));
        for (const std::string& name : names) {
            const HttpResult file = http.get(url("cache", folder + name));
            EXPECT_EQ(file.status, 200) << name;
            EXPECT_GT(file.body.size(), 1000u) << name;
        }
        // A name of the same form in that folder that the list does not hold is not served.
        EXPECT_EQ(http.get(url("cache", folder + "unlisted_2021-01-01.cub")).status, 404);
    }
    EXPECT_GE(content.tavriAirspaces.size(), 4u);
    // Two of the listed airspace files must differ in content.
    EXPECT_NE(http.get(url("cache", "/airspace/alps_2021-06-01.cub")).body,
              http.get(url("cache", "/airspace/france_2021-04-20.cub")).body);
}

TEST_F(SimulatorTest, AirportArchiveAgreesWithItsDigest) {
    const HttpResult archive = http.get(url("cache", MakerPaths::airportArchive));
    const HttpResult digest = http.get(url("cache", MakerPaths::airportDigest));
    ASSERT_EQ(archive.status, 200);
    ASSERT_EQ(digest.status, 200);
    EXPECT_EQ(archive.header("content-type"), "application/zip");
    // Only the first 32 characters of the digest file, the hex MD5, are compared, since the file
    // may carry more after the hash.
    EXPECT_EQ(digest.body.substr(0, 32), md5Hex(archive.body));

    const auto entries = unzip(archive.body);
    for (const auto& entry : MakerContent::defaults().airportEntries) {
        ASSERT_TRUE(entries.contains(entry.name)) << entry.name;
        EXPECT_EQ(entries.at(entry.name), entry.content);
    }
    EXPECT_EQ(http.get(url("cache", MakerPaths::airportArchive)).body, archive.body);  // same bytes every time
}

TEST_F(SimulatorTest, MailDocumentDeciphersBackToItsJsonNamingTheSmtpServer) {
    const auto servers = serversJson(sim.serversFile());
    const HttpResult document = http.get(url("download", MakerPaths::mailConfiguration));
    ASSERT_EQ(document.status, 200);
    // The key and IV come from the servers file the simulator writes; the IV is stored as hex and
    // the key is used as stored.
    const std::string json = decipher(document.body, servers.at("mail_key"), fromHex(servers.at("mail_iv")));
    auto expected = MakerContent::defaults().mailConfiguration;
    // The default document is expected with its url and port set to the simulator's own SMTP
    // server.
    expected["url"] = "localhost";
    expected["port"] = sim.smtp().port();
    EXPECT_EQ(nlohmann::ordered_json::parse(json), expected);
}

TEST_F(SimulatorTest, UriStoreNamesSixAddressesThatAnswer) {
    const HttpResult store = http.get(url("download", MakerPaths::uriStore));
    ASSERT_EQ(store.status, 200);
    // Parsed as ordered_json, so items() yields the keys in document order and they can be
    // compared with the expected sequence.
    const auto document = nlohmann::ordered_json::parse(store.body);
    std::vector<std::string> keys;
    for (const auto& [key, address] : document.items()) {
        keys.push_back(key);
        EXPECT_EQ(http.get(address.get<std::string>()).status, 200) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"installer_on_windows", "installer_on_mac", "pairing_info", "mail_info",
                                              "help_info", "repair_info"}));
    EXPECT_EQ(document["help_info"], url("help", MakerPaths::connectionArticle));
}

TEST_F(SimulatorTest, NewsFeedIsRssWithSeveralItems) {
    const HttpResult feed = http.get(url("web", MakerPaths::newsFeed));
    ASSERT_EQ(feed.status, 200);
    EXPECT_EQ(feed.header("content-type"), "application/rss+xml; charset=utf-8");
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(feed.body.c_str()));
    const auto items = xml.select_nodes("/rss/channel/item");
    // Exactly three items, each with a non-empty title and description and a link that answers
    // 200.
    ASSERT_EQ(items.size(), 3u);
    for (const auto& item : items) {
        EXPECT_FALSE(std::string(item.node().child_value("title")).empty());
        EXPECT_FALSE(std::string(item.node().child_value("description")).empty());
        EXPECT_EQ(http.get(item.node().child_value("link")).status, 200);
    }
}
