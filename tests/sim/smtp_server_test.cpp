/*
 * Tests the simulator's SMTP server with libcurl acting as the mail client, and tests MimeMessage
 * parsing on its own. The send helper builds one curl easy handle per Mail and feeds the body
 * through readFrom from a string_view that shrinks as libcurl pulls bytes. It returns curl's
 * result code and the last reply code as a Sent. The server tests then inspect the simulator's
 * shared mail state: its stored messages, its recorded commands, an onStore hook that the spool
 * test sets and clears, and the one SmtpFault that the fault test switches per case. The
 * MimeMessage tests need no simulator.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "sim/base64.h"
#include "sim/mail_spool.h"
#include "sim/mime_message.h"
#include "support/simulator_test.h"

using quenmar::sim::MimeMessage;
using quenmar::sim::SmtpFault;

namespace {

// code is libcurl's result for the whole transfer; reply is the last SMTP reply code it saw, which
// stays 0 when the server never answered, as in the "no greeting" case.
struct Sent {
    CURLcode code = CURLE_OK;
    long reply = 0;
};

// Defaults describe a send that should succeed, so each test changes only the field it is about.
// Recipients keep the angle brackets that MAIL_RCPT wants, but are stored without them. The body
// has a line starting with a dot, which makes the dot-stuffing round trip part of every send.
struct Mail {
    std::string mechanism = "PLAIN";
    std::string password = "sim-mail-password";
    std::vector<std::string> recipients{"<support@quenmar.test>", "<second@quenmar.test>"};
    long connectTimeoutMs = 20000;  // up to the login
    std::string data = "From: Pilot <pilot@example.com>\r\nSubject: Hello\r\n\r\nLine one\r\n.starts with a dot\r\n";
};

// libcurl read callback: copies at most size*count bytes and drops them from the view. It returns
// 0 once the view is empty, which ends the upload; for example, an 80-byte body against a larger
// buffer gives 80, then 0.
size_t readFrom(char* buffer, size_t size, size_t count, void* source) {
    auto* rest = static_cast<std::string_view*>(source);
    const size_t length = std::min(size * count, rest->size());
    std::memcpy(buffer, rest->data(), length);
    rest->remove_prefix(length);
    return length;
}

// Sends the mail as the app does: STARTTLS required, the simulator's authority trusted.
Sent send(const quenmar::sim::Simulator& sim, const Mail& mail) {
    CURL* easy = curl_easy_init();
    curl_slist* recipients = nullptr;
    for (const auto& recipient : mail.recipients)
        recipients = curl_slist_append(recipients, recipient.c_str());
    // READDATA points at this local, so it must stay alive until curl_easy_perform returns.
    std::string_view rest = mail.data;
    // Sent as LOGIN_OPTIONS, "AUTH=PLAIN" or "AUTH=LOGIN" restricts libcurl to that one SASL
    // mechanism.
    const std::string login = "AUTH=" + mail.mechanism;
    curl_easy_setopt(easy, CURLOPT_URL, sim.url("smtp").c_str());
    // CURLUSESSL_ALL makes curl fail with CURLE_USE_SSL_FAILED when the server offers no STARTTLS,
    // which is what the noStartTls case expects.
    curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(easy, CURLOPT_CAINFO, sim.caCertificateFile().c_str());
    curl_easy_setopt(easy, CURLOPT_USERNAME, "support@quenmar.test");
    curl_easy_setopt(easy, CURLOPT_PASSWORD, mail.password.c_str());
    curl_easy_setopt(easy, CURLOPT_LOGIN_OPTIONS, login.c_str());
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, "<pilot@example.com>");
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readFrom);
    curl_easy_setopt(easy, CURLOPT_READDATA, &rest);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, mail.connectTimeoutMs);
    Sent sent;
    sent.code = curl_easy_perform(easy);
    // Read even after a failed perform, so fault cases can check the server's last reply.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &sent.reply);
    // The recipient list is used during perform and is freed only after it.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(easy);
    return sent;
}

TEST_F(SimulatorTest, SmtpStoresAMessageSentOverStartTlsWithEitherLogin) {
    // Both mechanisms run against the same simulator, so before is taken inside the loop and each
    // pass expects exactly one more message.
    for (const std::string mechanism : {"PLAIN", "LOGIN"}) {
        SCOPED_TRACE(mechanism);
        Mail mail;
        mail.mechanism = mechanism;
        const std::size_t before = sim.state().mail().messages().size();
        ASSERT_EQ(send(sim, mail).code, CURLE_OK);

        const auto messages = sim.state().mail().messages();
        ASSERT_EQ(messages.size(), before + 1);
        const auto& stored = messages.back();
        EXPECT_EQ(stored.login, "support@quenmar.test");
        EXPECT_EQ(stored.sender, "pilot@example.com");
        EXPECT_EQ(stored.recipients, (std::vector<std::string>{"support@quenmar.test", "second@quenmar.test"}));
        // On the wire, curl doubles the leading dot of ".starts with a dot"; the stored data
        // equals the original only if the server removed it again.
        EXPECT_EQ(stored.data, mail.data);  // dot-stuffing undone
        EXPECT_EQ(stored.message().header("subject"), "Hello");
    }
    // AUTH only after STARTTLS, and no credential in what was recorded.
    bool secured = false;
    for (const auto& command : sim.state().mail().commands()) {
        if (command.line == "STARTTLS")
            secured = true;
        if (command.line.starts_with("AUTH")) {
            EXPECT_TRUE(secured);
            EXPECT_TRUE(command.secure);
            EXPECT_TRUE(command.line == "AUTH PLAIN" || command.line == "AUTH LOGIN") << command.line;
        }
        // Checks every recorded line, AUTH exchanges included, for the Base64 form of the
        // password.
        EXPECT_EQ(command.line.find(quenmar::sim::Base64::encode("sim-mail-password")), std::string::npos);
    }
    EXPECT_TRUE(sim.state().mail().received("AUTH"));
}

// What a program that runs the simulator as a process reads back.
TEST_F(SimulatorTest, SmtpMessagesAreKeptAsFilesWhenSpooled) {
    // Each stored message goes to the spool through onStore. The lambda holds spool by reference,
    // so the hook is cleared before spool leaves scope.
    quenmar::sim::MailSpool spool(folder.path() / "mail");
    sim.state().mail().onStore([&spool](const quenmar::sim::StoredMail& stored) { spool.write(stored); });
    Mail first;
    Mail second;
    second.data = "Subject: Second\r\n\r\nBody\r\n";
    ASSERT_EQ(send(sim, first).code, CURLE_OK);
    ASSERT_EQ(send(sim, second).code, CURLE_OK);
    sim.state().mail().onStore(nullptr);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "mail"))
        names.push_back(entry.path().filename().string());
    // directory_iterator order is unspecified; sorting makes the comparison with "1.eml", "2.eml"
    // stable, and those names follow store order.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"1.eml", "2.eml"}));
    for (const auto& [name, mail] : {std::pair{"1.eml", &first}, std::pair{"2.eml", &second}}) {
        // Read in binary, so the CRLF line ends must survive byte for byte to match data.
        std::ifstream in(folder.path() / "mail" / name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mail->data) << name;
    }
}

// Each case replaces the single fault on the shared mail state. "wrong password" uses
// SmtpFault::none so that the server's own credential check refuses it.
TEST_F(SimulatorTest, SmtpFaultModesFailTheSendAndStoreNothing) {
    const struct {
        const char* name;
        SmtpFault fault;
        std::string password;
        CURLcode code;
        long reply;
    } cases[] = {
        {"no greeting", SmtpFault::noGreeting, "sim-mail-password", CURLE_OPERATION_TIMEDOUT, 0},
        {"no STARTTLS", SmtpFault::noStartTls, "sim-mail-password", CURLE_USE_SSL_FAILED, 250},
        {"authentication refused", SmtpFault::refuseAuthentication, "sim-mail-password", CURLE_LOGIN_DENIED, 535},
        {"wrong password", SmtpFault::none, "guessed", CURLE_LOGIN_DENIED, 535},
        {"connection dropped", SmtpFault::dropConnection, "sim-mail-password", CURLE_RECV_ERROR, 250},
        {"message rejected", SmtpFault::rejectMessage, "sim-mail-password", CURLE_WEIRD_SERVER_REPLY, 554},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.state().mail().setFault(c.fault);
        Mail mail;
        mail.password = c.password;
        // With no greeting, curl would wait out the 20-second connect timeout; 300 ms gets
        // CURLE_OPERATION_TIMEDOUT quickly.
        if (c.fault == SmtpFault::noGreeting)
            mail.connectTimeoutMs = 300;
        const Sent sent = send(sim, mail);
        EXPECT_EQ(sent.code, c.code) << curl_easy_strerror(sent.code);
        EXPECT_EQ(sent.reply, c.reply);
    }
    // Holds for all six cases together: no failed send may leave a stored message.
    EXPECT_TRUE(sim.state().mail().messages().empty());
}

// A raw socket that connects and never sends anything, while the server withholds its greeting, so
// the session blocks on its client until stop ends it.
TEST_F(SimulatorTest, SmtpStopEndsASessionThatWaitsForItsClient) {
    sim.state().mail().setFault(SmtpFault::noGreeting);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(sim.smtp().port()));
    // connect succeeds as soon as the kernel queues the connection, which can be before the server
    // accepts it.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sim.stop();  // returns although the client never speaks nor hangs up
    char byte = 0;
    // Closed without a greeting (reset, when the connection was still waiting to be accepted).
    EXPECT_LE(::recv(client, &byte, 1, 0), 0);
    ::close(client);
}

// Covers an encoded-word From, a folded Subject ("Long\r\n subject" unfolds to "Long subject"), a
// quoted boundary, a preamble before the first boundary, and Base64 bodies. The attachment body is
// split over two lines that decode and join to "logline".
TEST(MimeMessage, TakesAMultipartMailApart) {
    const std::string data =
        "From: =?UTF-8?B?w4RkYQ==?= <ada@example.com>\r\n"
        "Subject: Long\r\n subject\r\n"
        "Content-Type: multipart/mixed; boundary=\"b-1\"\r\n"
        "\r\n"
        "preamble\r\n"
        "--b-1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "SGVsbG8K\r\n"
        "--b-1\r\n"
        "Content-Disposition: attachment; filename=\"main.log\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "bG9n\r\nbGluZQ==\r\n"
        "--b-1--\r\n";
    const MimeMessage message = MimeMessage::parse(data);
    EXPECT_EQ(message.header("subject"), "Long subject");
    EXPECT_EQ(MimeMessage::decodeWords(message.header("From")),
              "\xc3\x84"
              "da <ada@example.com>");
    ASSERT_EQ(message.parts.size(), 2u);
    ASSERT_NE(message.text(), nullptr);
    EXPECT_EQ(message.text()->body, "Hello\n");
    ASSERT_NE(message.attachment("main.log"), nullptr);
    EXPECT_EQ(message.attachment("main.log")->body, "logline");
}

// The cases show that blanks between two encoded words are dropped, that Q encoding turns "_" into
// a space, that the charset and encoding letters match in either case, and that a word with an
// unknown encoding letter is left untouched.
TEST(MimeMessage, DecodesEncodedWords) {
    const struct {
        const char* value;
        const char* decoded;
    } cases[] = {
        {"plain text", "plain text"},
        {"=?UTF-8?B?QWRh?= =?UTF-8?B?IEdsaWRlcg==?=", "Ada Glider"},  // blanks between words go
        {"=?utf-8?q?caf=C3=A9_au_lait?= here", "caf\xc3\xa9 au lait here"},
        {"a =?UTF-8?X?bad?= b", "a =?UTF-8?X?bad?= b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MimeMessage::decodeWords(c.value), c.decoded);
    }
}

}  // namespace
