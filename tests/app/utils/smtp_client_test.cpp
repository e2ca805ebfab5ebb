/*
 * Sends one message through SmtpClient to the simulated mail server under seven fault cases. Each
 * case must end in exactly one SmtpError with the expected failure kind. It also records whether
 * an AUTH command was sent, and checks that no message reaches the mailbox. The cases share two
 * pieces of state: the mailbox's fault setting and the process-wide ServerConfig certificate path.
 * The scope guard puts that path back to the simulator's authority when the test ends.
 */
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QTcpServer>

#include "support/pump.h"
#include "support/simulated_servers.h"
#include "time_scale.h"
#include "utils/server_config.h"
#include "utils/smtp_client.h"
#include "utils/smtp_error.h"

using quenmar::SmtpFailure;
using quenmar::sim::SmtpFault;

namespace {

// The mailbox keeps every command across all cases, so callers compare counts taken before and
// after a send rather than the totals.
std::size_t authCommands(quenmar::sim::MailBox& box) {
    std::size_t count = 0;
    for (const auto& command : box.commands())
        count += command.line.starts_with("AUTH") ? 1 : 0;
    return count;
}

// A loopback port where nobody listens.
int closedPort() {
    // The server is destroyed when the function returns, which closes the port it was given, so
    // connecting to it is refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

TEST(SmtpClient, TellsTheFiveFailuresApartAndNeverLogsInUnsecured) {
    testing_support::SimulatedServers servers;
    auto& box = servers.state().mail();
    // Changes the process-wide current config, so each client built after this call sees the new
    // certificate path.
    const auto useAuthority = [](const QString& path) {
        quenmar::ServerConfig config = quenmar::ServerConfig::current();
        config.caCertificate = path;
        quenmar::ServerConfig::setCurrent(config);
    };
    const QString simulatorAuthority = quenmar::ServerConfig::current().caCertificate;
    const auto restore = qScopeGuard([&] { useAuthority(simulatorAuthority); });

    // loggedIn is true only for faults that come after a secured session is set up. Both notSecure
    // cases expect no AUTH, which is the "never logs in unsecured" half of the test name.
    const struct {
        const char* name;
        SmtpFault fault;
        bool knownAuthority;
        bool listening;
        SmtpFailure failure;
        bool loggedIn;
    } cases[] = {
        {"greeting never comes", SmtpFault::noGreeting, true, true, SmtpFailure::noGreeting, false},
        {"no STARTTLS", SmtpFault::noStartTls, true, true, SmtpFailure::notSecure, false},
        {"unknown authority", SmtpFault::none, false, true, SmtpFailure::notSecure, false},
        {"login refused", SmtpFault::refuseAuthentication, true, true, SmtpFailure::authentication, true},
        {"connection dropped", SmtpFault::dropConnection, true, true, SmtpFailure::communication, true},
        {"message rejected", SmtpFault::rejectMessage, true, true, SmtpFailure::messageRejected, true},
        {"nobody listens", SmtpFault::none, true, false, SmtpFailure::communication, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.setFault(c.fault);
        useAuthority(c.knownAuthority ? simulatorAuthority : QString());
        const int port = c.listening ? servers.sim().smtp().port() : closedPort();
        quenmar::SmtpTimeouts timeouts;
        // Only the greeting that never comes is to run out of time.
        timeouts.connect = c.fault == SmtpFault::noGreeting ? std::chrono::milliseconds(300)
                                                            : test_time::scaled(std::chrono::seconds(20));
        quenmar::SmtpClient client({QStringLiteral("localhost"), port, QStringLiteral("support@quenmar.test"),
                                    QStringLiteral("sim-mail-password")},
                                   timeouts);
        quenmar::MailMessage message;
        message.senderAddress = QStringLiteral("ada@example.com");
        message.recipients = {QStringLiteral("support@quenmar.test")};
        // Baseline taken before the send, because earlier cases have already added AUTH lines to
        // the same mailbox.
        const std::size_t logins = authCommands(box);

        try {
            testing_support::await(client.send(message), {.timeout = std::chrono::seconds(30)});
            // Reached only if send resolved; every case here must fail.
            ADD_FAILURE() << "sent";
        } catch (const quenmar::SmtpError& error) {
            EXPECT_EQ(error.failure(), c.failure);
            // Each failure carries exactly one problem.
            EXPECT_EQ(error.problems().size(), 1);
        }
        EXPECT_EQ(authCommands(box) > logins, c.loggedIn);
    }
    // No case, including the ones that logged in, may leave a delivered message behind.
    EXPECT_TRUE(box.messages().empty());
}

}  // namespace
