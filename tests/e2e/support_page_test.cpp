#include <gtest/gtest.h>

#include "runner_on_display.h"
#include "sim/mail_box.h"

namespace {

using namespace std::chrono_literals;
using quenmar::sim::SmtpFault;

// The support page of the real runner, used as a user would, through its
// controls' names: reports mailed to the simulator's SMTP server.
class SupportOnDisplay : public e2e::RunnerOnDisplay {
protected:
    void openSupport() {
        ASSERT_TRUE(openMenu());
        ASSERT_TRUE(press(QStringLiteral("Contact support")));
        ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Contact Support")); }));
    }

    // Presses OK of the dialog titled title once it shows; its screenshot is named
    // by suffix.
    void answer(const QString& title, const QString& suffix) {
        ASSERT_TRUE(waitFor([&] { return isShowing(title); }, 60s)) << title.toStdString();
        saveScreenshot(suffix);
        ASSERT_TRUE(press(QStringLiteral("OK")));
        ASSERT_TRUE(waitFor([&] { return !isShowing(title); }));
    }
};

TEST_F(SupportOnDisplay, MailsAReportThroughContactSupport) {
    startAccessibility();
    // The first report is refused, the second one taken.
    simulator().state().mail().setFault(SmtpFault::rejectMessage);
    startRunner();
    ASSERT_NO_FATAL_FAILURE(openSupport());
    saveScreenshot(QStringLiteral("empty"));
    // libcurl and the libraries it brings are loaded for the first mail, not at start.
    EXPECT_FALSE(hasLoaded(QStringLiteral("libcurl")));
    ASSERT_TRUE(press(QStringLiteral("View Logs/OPEN")));
    ASSERT_TRUE(waitFor([&] { return isShowing(QStringLiteral("Logs")); }));
    saveScreenshot(QStringLiteral("logs"));
    ASSERT_TRUE(dismiss(QStringLiteral("Logs")));
    ASSERT_TRUE(type(QStringLiteral("E-Mail"), QStringLiteral("ada.glider@example.org")));
    ASSERT_TRUE(type(QStringLiteral("Describe your problem"), QStringLiteral("The airspace row stays at 0 %")));
    saveScreenshot(QStringLiteral("filled"));

    ASSERT_TRUE(press(QStringLiteral("SEND")));
    ASSERT_NO_FATAL_FAILURE(answer(QStringLiteral("E-mail not sent"), QStringLiteral("notSent")));
    EXPECT_TRUE(hasLoaded(QStringLiteral("libcurl")));
    EXPECT_TRUE(isShowing(QStringLiteral("Contact Support")));
    EXPECT_TRUE(simulator().state().mail().messages().empty());

    simulator().state().mail().setFault(SmtpFault::none);
    ASSERT_TRUE(press(QStringLiteral("SEND")));
    ASSERT_NO_FATAL_FAILURE(answer(QStringLiteral("E-mail sent"), QStringLiteral("sent")));
    // OK leads back to the main page.
    EXPECT_TRUE(waitFor([&] { return !isShowing(QStringLiteral("Contact Support")); }));

    const auto mails = simulator().state().mail().messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails.front().sender, "ada.glider@example.org");
    const auto message = mails.front().message();
    ASSERT_NE(message.text(), nullptr);
    EXPECT_NE(message.text()->body.find("(ada.glider@example.org)\n\nThe airspace row stays at 0 %."),
              std::string::npos)
        << message.text()->body;
    const QString text = logText();
    // The log as it stood when the mail left.
    const auto* log = message.attachment("main.log");
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->body.empty());
    EXPECT_TRUE(text.toStdString().starts_with(log->body));
    EXPECT_TRUE(text.contains(QStringLiteral("📧 Message not sent"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("📧 Message sent: 250"))) << text.toStdString();
    // No secret of the mail configuration reaches the log.
    const auto content = simulator().state().content();
    const auto& configuration = content->mailConfiguration;
    for (const std::string& secret :
         {configuration.at("username").get<std::string>(), configuration.at("password").get<std::string>(),
          simulator().state().credentials().mailKey}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(text.contains(QString::fromStdString(secret)));
    }
}

// Closing the window while a server that read the whole report says nothing: the
// mail's thread is stopped, and the program ends at once and cleanly (under the
// sanitizers too, which would end it otherwise), long before the server's time-out.
TEST_F(SupportOnDisplay, ClosingDuringASendToASilentServerEndsAtOnce) {
    startAccessibility();
    simulator().state().mail().setFault(SmtpFault::silentAfterMessage);
    startRunner();
    ASSERT_NO_FATAL_FAILURE(openSupport());
    ASSERT_TRUE(type(QStringLiteral("E-Mail"), QStringLiteral("ada.glider@example.org")));
    ASSERT_TRUE(type(QStringLiteral("Describe your problem"), QStringLiteral("It never answers")));
    ASSERT_TRUE(press(QStringLiteral("SEND")));
    ASSERT_TRUE(waitFor([&] { return simulator().state().mail().received("DATA"); }, 60s)) << logText().toStdString();

    closeWindow();
    ASSERT_TRUE(runnerEnded(10s));
    EXPECT_EQ(runner_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner_.exitCode(), 0);
    EXPECT_FALSE(logText().contains(QStringLiteral("💥"))) << logText().toStdString();
}

}  // namespace
