/*
 * Drives the application's Emailer against simulated servers over HTTPS. The emailer fetches an
 * enciphered mail configuration from the download server, then sends a report with an optional log
 * attachment to the simulated SMTP server. The fixture points the emailer at the configuration
 * URL, writes a one-line main.log and sets a scaled connect timeout. Each test then reads back the
 * stored messages, the SMTP commands and the lines the emailer logged. Cases cover a large
 * non-ASCII log, a missing log, line breaks in the name or address, each SMTP fault, a
 * configuration fetch that fails once, and configurations that are damaged or invalid.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "sim/base64.h"
#include "sim/mail_cipher.h"
#include "sim/maker_paths.h"
#include "support/log_capture.h"
#include "support/loop_watch.h"
#include "support/pump.h"
#include "support/simulated_servers.h"
#include "time_scale.h"
#include "toolkit/error.h"
#include "utils/emailer.h"

using quenmar::sim::MimeMessage;
using quenmar::sim::SmtpFault;

namespace {

// Path of the configuration document on the download server. It builds the emailer's URL and is
// also used to count how often it was fetched.
const std::string configurationPath(quenmar::sim::MakerPaths::mailConfiguration);

// The emailer of the application against the simulator over HTTPS: the
// configuration from its download server, the mail to its SMTP server.
class EmailerTest : public ::testing::Test {
protected:
    EmailerTest() {
        // Scaled to the test time scale, so that a slow machine does not hit the connect timeout.
        emailer.timeouts.connect = test_time::scaled(std::chrono::seconds(20));
        writeLog("2021-03-07T09:30:00.000: ✨ App started with arguments ()\n");
    }

    void writeLog(const QByteArray& bytes) {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The 30-second await timeout leaves room for the SMTP timeouts that the fault cases set.
    bool send(const QString& name, const QString& email, const QString& text, bool attachLog = true) {
        return testing_support::await(emailer.send(name, email, text, attachLog),
                                      {.timeout = std::chrono::seconds(30)});
    }

    std::vector<quenmar::sim::StoredMail> messages() { return servers.state().mail().messages(); }

    // Counts download-server requests for the configuration, which shows whether the emailer
    // fetched it again or kept it.
    std::size_t configurationFetches() { return servers.state().log().of("download", configurationPath).size(); }

    testing_support::SimulatedServers servers;
    QTemporaryDir folder;
    QString logPath = folder.filePath(QStringLiteral("main.log"));
    // The 5.0 and the 2020.12.1 given here are the ones that appear in the expected subject line.
    quenmar::Emailer emailer{QUrl(QString::fromStdString(servers.sim().url("download") + configurationPath)), logPath,
                             5.0, QStringLiteral("2020.12.1")};
    testing_support::LogCapture logged;
};

TEST_F(EmailerTest, SendsTheReportWithTheLogOverStartTlsAndLogsTheServersReply) {
    // Megabytes of log, not all of it ASCII, go whole.
    QByteArray log;
    // Adds lines with a non-ASCII word until the log reaches 3 MiB, so the attachment must arrive
    // byte for byte.
    for (int i = 0; log.size() < 3 * 1024 * 1024; ++i)
        log += "2021-03-07T09:30:00.000: 🔄 Copying Flüge " + QByteArray::number(i) + "\n";
    writeLog(log);

    ASSERT_TRUE(
        send(QStringLiteral("Ada Glider"), QStringLiteral("ada@example.com"), QStringLiteral("App does not start")));

    ASSERT_EQ(messages().size(), 1u);
    const auto stored = messages().front();
    // The SMTP login and the recipient are the support address from the configuration, and the
    // envelope sender is the user's address.
    EXPECT_EQ(stored.login, "support@quenmar.test");
    EXPECT_EQ(stored.sender, "ada@example.com");
    EXPECT_EQ(stored.recipients, std::vector<std::string>{"support@quenmar.test"});
    const MimeMessage message = stored.message();
    EXPECT_EQ(message.header("From"), "\"Ada Glider\" <ada@example.com>");
    EXPECT_EQ(message.header("To"), "<support@quenmar.test>");
    EXPECT_EQ(message.header("Subject"), "Quenmar Updater 5.0 2020.12.1 Usage Report");
    ASSERT_NE(message.text(), nullptr);
    // The body names the sender, adds a blank line, and ends the user's text with a full stop.
    EXPECT_EQ(message.text()->body, "Bugreport by Ada Glider (ada@example.com)\n\nApp does not start.");
    ASSERT_NE(message.attachment("main.log"), nullptr);
    EXPECT_EQ(message.attachment("main.log")->body, log.toStdString());

    // The server's final reply is logged as one line.
    EXPECT_EQ(logged.lines, QStringList{QStringLiteral("📧 Message sent: 250 2.0.0 Ok: queued as 1")});
    // AUTH may only be sent once STARTTLS has made the connection secure, and it must be sent at
    // all.
    for (const auto& command : servers.state().mail().commands())
        EXPECT_TRUE(command.secure || !command.line.starts_with("AUTH")) << command.line;
    EXPECT_TRUE(servers.state().mail().received("AUTH"));
}

TEST_F(EmailerTest, WithoutTheLogNothingIsReadOrAttachedAndAnEmptyNameIsUnregistered) {
    QFile::remove(logPath);  // reading it would fail the send

    // An empty name is written as Unregistered user, and with attachLog false the log is neither
    // read nor attached.
    ASSERT_TRUE(send(QString(), QStringLiteral("pilot@example.com"), QStringLiteral("Maps are missing"), false));

    ASSERT_EQ(messages().size(), 1u);
    const MimeMessage message = messages().front().message();
    EXPECT_EQ(message.header("From"), "\"Unregistered user\" <pilot@example.com>");
    EXPECT_EQ(message.text()->body, "Bugreport by Unregistered user (pilot@example.com)\n\nMaps are missing.");
    // A single part, the text, with no attachment.
    EXPECT_EQ(message.parts.size(), 1u);

    // With the switch on, the missing log is an error for the caller.
    EXPECT_THROW(send(QString(), QStringLiteral("pilot@example.com"), QString()), toolkit::Error);
    // The send that raised stored no message.
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(EmailerTest, ALineBreakInTheNameAddsNoHeaderAndOneInTheAddressIsRefused) {
    // Long enough for several encoded words, with characters of two to four bytes.
    const QString name =
        QStringLiteral("Ådå Glîdér\r\nBcc: evil@example.com, then a tail long enough to split ✈ 🪂");
    // Line breaks in the name stay inside encoded words of From. No Bcc header appears and no
    // recipient is added, and decoding From gives the name back unchanged.
    ASSERT_TRUE(send(name, QStringLiteral("ada@example.com"), QStringLiteral("x")));

    ASSERT_EQ(messages().size(), 1u);
    const auto stored = messages().front();
    const MimeMessage message = stored.message();
    EXPECT_EQ(message.count("Bcc"), 0u);
    EXPECT_EQ(stored.recipients, std::vector<std::string>{"support@quenmar.test"});
    EXPECT_EQ(MimeMessage::decodeWords(message.header("From")), name.toStdString() + " <ada@example.com>");

    // A line break in the address makes send raise before anything reaches the server.
    EXPECT_THROW(
        send(QStringLiteral("Ada"), QStringLiteral("ada@example.com\r\nRCPT TO:<evil@example.com>"), QString()),
        toolkit::Error);
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(EmailerTest, EachSmtpFailureGivesFalseWithTheServersOrLibcurlsProblem) {
    const struct {
        const char* name;
        SmtpFault fault;
        QString problem;
    } cases[] = {
        {"no greeting", SmtpFault::noGreeting, QStringLiteral("📧 Code: 28, Message: ")},
        {"no STARTTLS", SmtpFault::noStartTls, QStringLiteral("📧 Code: 64, Message: ")},
        {"authentication refused", SmtpFault::refuseAuthentication,
         QStringLiteral("📧 Code: 535, Message: 5.7.8 Authentication credentials invalid")},
        {"connection dropped", SmtpFault::dropConnection, QStringLiteral("📧 Code: 56, Message: ")},
        {"message rejected", SmtpFault::rejectMessage, QStringLiteral("📧 Code: 554, Message: 5.6.0 Message rejected")},
        // Given up after the stall time, while the loop goes on.
        {"silent after the message", SmtpFault::silentAfterMessage, QStringLiteral("📧 Code: 28, Message: ")},
    };
    // Each fault makes send return false and log two lines: Message not sent, then a code and
    // message. The code is the server's SMTP reply code when it answered, otherwise libcurl's own
    // code: 28 for a timeout, 56 for a receive error, 64 when TLS could not be required.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers.state().mail().setFault(c.fault);
        // Only noGreeting gets a 300 ms connect timeout, so its timeout, libcurl code 28, comes
        // soon.
        emailer.timeouts.connect = c.fault == SmtpFault::noGreeting ? std::chrono::milliseconds(300)
                                                                    : test_time::scaled(std::chrono::seconds(20));
        // Only silentAfterMessage gets a one-second stall time, after which libcurl gives up with
        // code 28.
        emailer.timeouts.stall =
            c.fault == SmtpFault::silentAfterMessage ? std::chrono::seconds(1) : std::chrono::seconds(60);
        logged.lines.clear();
        // LoopWatch measures how long the event loop was held, which must stay short while the
        // send waits.
        const testing_support::LoopWatch watch;
        EXPECT_FALSE(send(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), QStringLiteral("x")));
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
        ASSERT_EQ(logged.lines.size(), 2);
        EXPECT_EQ(logged.lines[0], QStringLiteral("📧 Message not sent"));
        EXPECT_TRUE(logged.lines[1].startsWith(c.problem)) << logged.lines[1].toStdString();
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(EmailerTest, AConfigurationThatCannotBeHadGivesFalseSilentlyAndTheNextSendFetchesAndKeepsIt) {
    // The first fetch gets a 503 once. The send returns false, logs nothing and keeps no
    // configuration.
    servers.state().faults().set("download", configurationPath, quenmar::sim::Fault::status(503).once());
    EXPECT_FALSE(send(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), QStringLiteral("x")));
    EXPECT_TRUE(logged.lines.isEmpty());
    EXPECT_FALSE(emailer.configuration);

    EXPECT_TRUE(send(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), QStringLiteral("x")));
    EXPECT_TRUE(send(QStringLiteral("Ada"), QStringLiteral("ada@example.com"), QStringLiteral("y")));
    // Two fetches: the failed one and the one made by the first good send. The second good send
    // reuses the kept configuration.
    EXPECT_EQ(configurationFetches(), 2u);
    ASSERT_TRUE(emailer.configuration);
    EXPECT_EQ(emailer.configuration->to, QStringList{QStringLiteral("support@quenmar.test")});
    EXPECT_EQ(messages().size(), 2u);
}

// The configuration document as the maker's server could serve it, enciphered
// with the configured key.
std::string enciphered(const std::string& plaintext) {
    // Uses the key and IV of the current server configuration, which the emailer also deciphers
    // with.
    const auto& credentials = quenmar::ServerConfig::current();
    return quenmar::sim::MailCipher::encrypt(plaintext, credentials.mailKey.toStdString(),
                                             credentials.mailIv.toStdString());
}

// Changes the deciphered bytes: counter mode deciphers byte by byte.
std::string withCipherByteFlipped(const std::string& document, std::size_t fromEnd, char mask) {
    // XORs the decoded ciphertext byte fromEnd places from the end with mask, which changes
    // exactly that byte of the deciphered text.
    std::string bytes = *quenmar::sim::Base64::decode(document);
    bytes[bytes.size() - 1 - fromEnd] ^= mask;
    return quenmar::sim::Base64::encode(bytes);
}

TEST_F(EmailerTest, AConfigurationIsTakenOnlyWhenWholeAndValid) {
    const std::string valid =
        R"({"url":"localhost","port":25,"username":"u","password":"p","from":"f","to":["a@example.com"],"logs":["main.log"],"screenshot":false})";
    const std::string padded = enciphered(valid);
    // A configuration is taken only when all of these hold: the reply has a success status,
    // decodes from Base64 into whole cipher blocks with padding bytes that agree, and deciphers to
    // a UTF-8 JSON object. The object needs list values for to and logs, a numeric port from 1 to
    // 65535, a host with no path or query, and recipients with no line breaks.
    const struct {
        const char* name;
        quenmar::sim::Reply reply;
        bool taken;
    } cases[] = {
        {"valid", quenmar::sim::Reply::text(enciphered(valid)), true},
        {"error status with a valid body", quenmar::sim::Reply::text(enciphered(valid), "text/plain", 404), false},
        {"empty", quenmar::sim::Reply::text(""), false},
        {"not Base64", quenmar::sim::Reply::text("*** not base64 ***"), false},
        {"not whole blocks",
         quenmar::sim::Reply::text(quenmar::sim::Base64::encode(*quenmar::sim::Base64::decode(padded) + "x")), false},
        {"bad padding", quenmar::sim::Reply::text(withCipherByteFlipped(padded, 0, 0x20)), false},
        {"padding bytes that differ",
         quenmar::sim::Reply::text(withCipherByteFlipped(enciphered(valid + "    "), 1, 0x01)), false},
        {"not UTF-8", quenmar::sim::Reply::text(enciphered("{\"url\":\"\xff\"}")), false},
        {"a list", quenmar::sim::Reply::text(enciphered("[1]")), false},
        {"no to",
         quenmar::sim::Reply::text(
             enciphered(R"({"url":"localhost","port":25,"username":"u","password":"p","logs":[]})")),
         false},
        {"no logs",
         quenmar::sim::Reply::text(
             enciphered(R"({"url":"localhost","port":25,"username":"u","password":"p","to":["a@b.cd"]})")),
         false},
        {"to not a list",
         quenmar::sim::Reply::text(
             enciphered(R"({"url":"localhost","port":25,"username":"u","password":"p","to":"a@b.cd","logs":[]})")),
         false},
        {"port 0",
         quenmar::sim::Reply::text(
             enciphered(R"({"url":"localhost","port":0,"username":"u","password":"p","to":["a@b.cd"],"logs":[]})")),
         false},
        {"port 65536",
         quenmar::sim::Reply::text(
             enciphered(R"({"url":"localhost","port":65536,"username":"u","password":"p","to":["a@b.cd"],"logs":[]})")),
         false},
        {"port as text",
         quenmar::sim::Reply::text(
             enciphered(R"({"url":"localhost","port":"25","username":"u","password":"p","to":["a@b.cd"],"logs":[]})")),
         false},
        {"a path in the host",
         quenmar::sim::Reply::text(enciphered(
             R"({"url":"evil.example.com/x?","port":25,"username":"u","password":"p","to":["a@b.cd"],"logs":[]})")),
         false},
        {"a recipient with a line break",
         quenmar::sim::Reply::text(enciphered(
             R"({"url":"localhost","port":25,"username":"u","password":"p","to":["a@b.cd\r\nDATA"],"logs":[]})")),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers.state().setReply("download", configurationPath, c.reply);
        // _getConfig is called directly, so each reply is judged without sending any mail.
        const auto configuration = testing_support::await(emailer._getConfig());
        EXPECT_EQ(configuration.has_value(), c.taken);
    }
    // No case logs anything, so a rejected configuration is silent.
    EXPECT_TRUE(logged.lines.isEmpty());
}

}  // namespace
