// Readers of outside input fed damaged copies of well-formed files: each copy is
// read, refused or raises an error, and nothing crashes or reads out of bounds.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <mutex>

#include "bridge/native_exe_info.h"
#include "devices/volume_files.h"
#include "support/loopback_server.h"
#include "support/mutations.h"
#include "support/pump.h"
#include "toolkit/error.h"
#include "updater/settings.h"
#include "updater/updaters/software_updater.h"
#include "updater/uri_store.h"
#include "utils/drovo_info.h"
#include "utils/quadrel_info.h"
#include "utils/server_config.h"

using namespace quenmar;
using testing_support::await;
using testing_support::mutationsOf;

namespace {

// Each file reader gets this many mutated copies of its original from mutationsOf.
constexpr int kCopies = 300;
// Fewer for documents: each goes through a loopback request.
constexpr int kServedCopies = 100;

// Writes each copy to a file of its own and hands over the path.
template <typename Read>
void forEachCopy(const QByteArray& original, const QString& name, Read read) {
    // One folder is reused: each copy overwrites the same file name before the reader runs, so
    // read only ever sees the latest copy.
    QTemporaryDir volume;
    const QString path = QDir(volume.path()).filePath(name);
    int index = 0;
    for (const QByteArray& copy : mutationsOf(original, kCopies)) {
        // The trace shows the copy's index and bytes, so a failing expectation names the copy that
        // caused it.
        SCOPED_TRACE(::testing::Message() << "copy " << index++ << ": " << copy.toStdString());
        volume_files::write(volume.path(), name, copy);
        read(path);
    }
}

TEST(MutatedInput, DrovoInfoText) {
    forEachCopy("Bootloader v1.05\r\nApplication v2.31\r\n", QStringLiteral("info.txt"), [](const QString& path) {
        DrovoInfo info;
        try {
            const bool loaded = info.load(path);
            // A load that reports success must have both versions, and one that returns false must
            // lack at least one.
            EXPECT_EQ(loaded, info.bootloaderVersion && info.applicationVersion);
        } catch (const toolkit::Error&) {  // not UTF-8
        }
    });
}

TEST(MutatedInput, DrovoSettingsXml) {
    QTemporaryDir volume;
    // The info.txt beside it stays intact; only the XML settings file is mutated, and load is
    // handed both paths.
    volume_files::writeDrovoInfo(volume.path());
    const QString infoText = QDir(volume.path()).filePath(QStringLiteral("info.txt"));
    forEachCopy(
        "<?xml version=\"1.0\"?>\n<settings><!-- <drovo1/> "
        "--><drovo1><serial><![CDATA[47]]>11</serial></drovo1></settings>\n",
        QStringLiteral("drq.xml"), [&](const QString& path) {
            DrovoInfo info;
            try {
                // Any copy that does not throw must load successfully.
                EXPECT_TRUE(info.load(infoText, path));
            } catch (const toolkit::Error&) {  // malformed, or without drovo1 or serial
            }
        });
}

TEST(MutatedInput, QuadrelDeviceInfo) {
    forEachCopy(volume_files::quadrelJson("\"1.2.3\"", "4711"), QStringLiteral("deviceInfo.fcf"),
                [](const QString& path) {
                    QuadrelInfo info;
                    try {
                        const bool loaded = info.load(path);
                        EXPECT_EQ(loaded, info.firmwareVersion && info.serial);
                    } catch (const std::exception&) {  // the JSON reader's error or a type error
                    }
                });
}

TEST(MutatedInput, SettingsFile) {
    forEachCopy(R"({"run_on_startup":true,"auto_update":false,"language":"de"})", QStringLiteral("settings.json"),
                [](const QString& path) { EXPECT_TRUE(Settings::fromFile(path)); });
}

TEST(MutatedInput, ServerConfiguration) {
    const QByteArray original =
        R"({"web_url":"https://web.example","mail_iv":"13043b026c48bbf33feff9243a8f506b","notam_key":"k"})";
    for (const QByteArray& copy : mutationsOf(original, kCopies)) {
        SCOPED_TRACE(copy.toStdString());
        ServerConfig config = ServerConfig::builtIn();
        QStringList problems;
        // Either the copy is applied, and the IV then holds 16 bytes, or it is rejected and the
        // built-in web address stays in place.
        if (config.applyJson(copy, &problems))
            EXPECT_EQ(config.mailIv.size(), 16);
        else
            EXPECT_EQ(config.webUrl, ServerConfig::builtIn().webUrl);
    }
}

// Documents from a server: each request is answered with the next copy.
class MutatedDocuments : public ::testing::Test {
protected:
    // Registers one GET handler that answers every request with whatever copy is current, then
    // starts the server; the copies are prepared here for the test to walk through.
    void serve(const std::string& path, const QByteArray& original) {
        copies = mutationsOf(original, kServedCopies);
        server.get(path, [this](const testing_support::LoopbackServer::Request&, httplib::Response& response) {
            // The handler runs on the server's thread while the test sets the next copy, so both
            // sides take the mutex.
            std::lock_guard lock(mutex);
            response.set_content(current.toStdString(), "text/plain");
        });
        server.start();
    }
    void setCurrent(const QByteArray& copy) {
        std::lock_guard lock(mutex);
        current = copy;
    }

    testing_support::LoopbackServer server;
    std::vector<QByteArray> copies;
    std::mutex mutex;
    QByteArray current;
    // Saved on construction and restored by the destructor, since VersionTable points the global
    // configuration at the loopback server.
    const ServerConfig previous = ServerConfig::current();
    ~MutatedDocuments() override { ServerConfig::setCurrent(previous); }
};

TEST_F(MutatedDocuments, VersionTable) {
    serve("/current_versions.tmpl",
          "<?php\n$current_version_tavri = \"8.04\";\r\n$current_version_drovo = \"2.32\";\n");
    ServerConfig config = ServerConfig::builtIn();
    // With the web address set to the loopback server, each refresh receives the current copy.
    config.webUrl = server.url();
    ServerConfig::setCurrent(config);
    SoftwareUpdater updater(std::make_shared<NativeExeInfo>());
    for (const QByteArray& copy : copies) {
        SCOPED_TRACE(copy.toStdString());
        setCurrent(copy);
        try {
            await(updater.refresh());
        } catch (const toolkit::Error&) {  // a line with its "=" or ";" out of place
        }
        // Whether or not the refresh threw, every version held must be a finite number.
        for (const auto& [key, version] : updater.versions)
            EXPECT_TRUE(std::isfinite(version)) << key.toStdString();
    }
}

TEST_F(MutatedDocuments, WebAddressDocument) {
    serve("/uri_store.json", R"({"help_info":"https://kb.example/usb","mail_info":"https://dl.example/info.dat"})");
    for (const QByteArray& copy : copies) {
        SCOPED_TRACE(copy.toStdString());
        setCurrent(copy);
        const UriStore store = await(UriStore::fromUri(QUrl(server.url("/uri_store.json"))));
        for (const QString& address : {store.helpInfo, store.mailInfo, store.pairingInfo})
            EXPECT_TRUE(address.startsWith(QStringLiteral("https://"))) << address.toStdString();
    }
}

}  // namespace
