/*
 * Drives the support page of the running updater window against simulated servers, including a
 * simulated mail server and cloud. Tests reach the page through the header's menu icon and the
 * "Contact support" entry, type into its fields with real key events, press SEND and wait for the
 * dialog that reports the result. Sending first downloads a mail configuration and then talks
 * SMTP, so the tests inject faults into either step through the simulator and read back the
 * download log, the SMTP commands and the stored mails. Page state such as the typed address and
 * the send-logs switch lives in the main page state and survives leaving and reopening the page.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include "cloud/cloud.h"
#include "sim/device_identity.h"
#include "sim/maker_paths.h"
#include "support/caught_errors.h"
#include "support/loop_watch.h"
#include "support/main_page_window.h"
#include "support/services.h"
#include "support/widget_host.h"
#include "toolkit/overlay.h"
#include "toolkit/page_frame.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device.h"
#include "updater/log_manager.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/pages/header_bar.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/pages/side_menu.h"
#include "updater/ui/pages/support_page.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_entry_item.h"
#include "updater/ui/widgets/brand_menu_item.h"
#include "updater/ui/widgets/brand_settings_item.h"
#include "updater/ui/widgets/brand_switch.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/log_view.h"
#include "updater/ui/widgets/tap_box.h"
#include "utils/emailer.h"

using quenmar::BrandDialog;
using quenmar::BrandEntryItem;
using quenmar::SupportPage;
using quenmar::UpdaterPage;
using quenmar::sim::MimeMessage;
using quenmar::sim::SmtpFault;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;

namespace {

using namespace std::chrono_literals;

// The path under which the mail configuration is downloaded, used both to inject faults and to
// look up downloads in the server log.
const std::string mailConfiguration(quenmar::sim::MakerPaths::mailConfiguration);
const QString notSentText = QStringLiteral("The e-mail could not be sent. Please check your connection and try again.");

// Only texts visible within the widget count, in the order findChildren returns them.
QStringList textsOf(const QWidget* widget) {
    QStringList texts;
    for (const quenmar::BrandText* text : widget->findChildren<quenmar::BrandText*>())
        if (text->isVisibleTo(widget))
            texts.append(text->text());
    return texts;
}

// The support page of the program as it starts, against the simulator.
class SupportPageTest : public ::testing::Test {
protected:
    void SetUp() override { page.start(); }

    quenmar::MainPageState& state() { return page.state(); }

    // Opens the page as the user does: the header's menu icon, then "Contact support".
    SupportPage& openSupport() {
        auto* header = testing_support::findWidget<quenmar::HeaderBar>(*state().frame());
        QTest::mouseClick(header->items().front(), Qt::LeftButton);
        page.settle();
        const auto* menu = dynamic_cast<quenmar::SideMenu*>(state().frame()->drawerContent());
        for (quenmar::BrandMenuItem* entry : menu->entries()) {
            if (entry->titleText()->text() == QStringLiteral("Contact support"))
                QTest::mouseClick(entry, Qt::LeftButton);
        }
        page.settle();
        EXPECT_FALSE(state().pageMenu.isMenuOpen());
        EXPECT_EQ(state().page.value(), UpdaterPage::support);
        return dynamic_cast<SupportPage&>(*state().shownBody());
    }

    // Line breaks are typed as the Return key.
    void type(BrandEntryItem* entry, const QString& text) {
        QWidget* editor = entry->field()->editor();
        editor->setFocus();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype line = 0; line < lines.size(); ++line) {
            if (line > 0)
                QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, lines[line]);
        }
    }

    void clear(BrandEntryItem* entry) {
        // Selecting all and pressing Delete empties the field through the editor, as a user would.
        entry->field()->editor()->selectAll();
        QTest::keyClick(entry->field()->editor(), Qt::Key_Delete);
    }

    void press(QWidget* button) {
        // An ASSERT here returns only from this helper; the calling test carries on after the
        // recorded failure.
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        page.settle();
    }

    // The dialog open on top of the window, or null.
    BrandDialog* openDialog() {
        const toolkit::Overlay* top = toolkit::Overlay::topmost(state().frame());
        // Null when nothing is on top or the top overlay holds something other than a BrandDialog.
        return top ? dynamic_cast<BrandDialog*>(top->content()) : nullptr;
    }

    // The dialog that opens over the window, waited for; null when none opens.
    QPointer<BrandDialog> awaitDialog() {
        // The result of the wait is not used: after up to 40 seconds the current dialog is
        // returned, which is null when none opened; the QPointer also turns null if the dialog is
        // later destroyed.
        page.waitFor([&] { return openDialog() != nullptr; }, 40s);
        page.settle();
        return openDialog();
    }

    // Returns a fresh copy of what the simulated mail server stored, so each call sees the current
    // mails.
    std::vector<quenmar::sim::StoredMail> mails() { return servers.state().mail().messages(); }

    SimulatedServers servers;
    MainPageWindow page{servers};
};

TEST_F(SupportPageTest, AnInvalidAddressIsRefusedAndNothingIsSent) {
    SupportPage& support = openSupport();
    EXPECT_EQ(support.sendLogsItem()->toggle()->value(), true);
    const int oneLine = support.emailEntry()->field()->height();
    // The last one also shows that the field takes line breaks and grows with them.
    for (const QString& address :
         {QString(), QStringLiteral("ada@example"), QStringLiteral("ada\u00A0glider@example.org"),
          QStringLiteral("ada@example.org\nBcc: all@example.org")}) {
        SCOPED_TRACE(address.toStdString());
        clear(support.emailEntry());
        type(support.emailEntry(), address);
        press(support.sendButton());
        EXPECT_EQ(support.emailEntry()->errorText(), QStringLiteral("Please enter a valid email"));
        // No progress icon means sending never started.
        EXPECT_FALSE(support.sendProgress()->isVisible());
    }
    // The state keeps the last text as typed, line break included.
    EXPECT_EQ(state().supportPage.email.text(), QStringLiteral("ada@example.org\nBcc: all@example.org"));
    EXPECT_GT(support.emailEntry()->field()->height(), oneLine);
    page.saveScreenshot();
    // Once the network is quiet, neither the configuration download nor any SMTP command took
    // place, so a bad address stops sending before its first step.
    testing_support::networkQuiet();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(servers.state().log().of("download", mailConfiguration).empty());
    EXPECT_TRUE(servers.state().mail().commands().empty());
}

TEST_F(SupportPageTest, AValidAddressIsMailedThenConfirmedAndTheFieldsStay) {
    SupportPage& support = openSupport();
    type(support.emailEntry(), QStringLiteral("ada@example"));
    press(support.sendButton());
    ASSERT_TRUE(support.emailEntry()->errorText());
    clear(support.emailEntry());
    type(support.emailEntry(), QStringLiteral("ada.glider@example.org"));
    type(support.descriptionEntry(), QStringLiteral("The airspace row stays at 0 %"));

    // The configuration is held back: SEND waits, with the progress icon, and does nothing more.
    servers.state().faults().set("download", mailConfiguration, quenmar::sim::Fault::stall());
    press(support.sendButton());
    // A valid address clears the error shown for the earlier invalid one.
    EXPECT_FALSE(support.emailEntry()->errorText());
    // The download is seen in the server's log while the stall holds its answer.
    ASSERT_TRUE(page.waitFor([&] { return !servers.state().log().of("download", mailConfiguration).empty(); }));
    EXPECT_TRUE(support.sendProgress()->isVisible());
    EXPECT_EQ(support.sendProgress()->picture(), state().assetManager.iconProgress);
    page.saveScreenshot(QStringLiteral("sending"));
    // A second press while sending starts nothing and opens no dialog.
    press(support.sendButton());
    EXPECT_EQ(openDialog(), nullptr);
    // Faults are cleared before the stall is released, so the held download goes on to succeed.
    servers.state().faults().clearAll();
    servers.state().releaseStalls();

    const QPointer<BrandDialog> dialog = awaitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textsOf(dialog),
              QStringList({QStringLiteral("E-mail sent"),
                           QStringLiteral("Thank you for sending the e-mail, we\u2019ll respond as soon "
                                          "as possible.")}));
    ASSERT_EQ(mails().size(), 1u);
    const MimeMessage message = mails().front().message();
    EXPECT_EQ(mails().front().sender, "ada.glider@example.org");
    // With no device signed in, the sender's name in the From header is "Unregistered user".
    EXPECT_EQ(MimeMessage::decodeWords(message.header("From")), "\"Unregistered user\" <ada.glider@example.org>");
    ASSERT_NE(message.text(), nullptr);
    // The body holds the description with a full stop after it.
    EXPECT_NE(message.text()->body.find("The airspace row stays at 0 %."), std::string::npos);
    ASSERT_NE(message.attachment("main.log"), nullptr);
    EXPECT_FALSE(support.sendProgress()->isVisible());
    page.saveScreenshot(QStringLiteral("sent"));

    ASSERT_EQ(dialog->buttons().size(), 1u);
    press(dialog->buttons().front());
    // Either the dialog was destroyed, which empties the QPointer, or it is closed.
    EXPECT_TRUE(page.waitFor([&] { return !dialog || !dialog->isOpen(); }));
    // OK on the success dialog leads to the main page; reopening support gives the same page
    // object with both fields kept.
    EXPECT_EQ(state().page.value(), UpdaterPage::main);
    EXPECT_EQ(&openSupport(), &support);
    EXPECT_EQ(support.emailEntry()->field()->editor()->toPlainText(), QStringLiteral("ada.glider@example.org"));
    EXPECT_EQ(support.descriptionEntry()->field()->editor()->toPlainText(),
              QStringLiteral("The airspace row stays at 0 %"));
    // Reopening the page does not send again.
    EXPECT_EQ(mails().size(), 1u);
}

TEST_F(SupportPageTest, AMailThatFailsShowsNotSentAndOkOnlyCloses) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The cases share one page and run in order; faults are reset after each, but the shortened
    // time-outs stay set for the cases after.
    const Case cases[] = {
        // First: a configuration once had is kept.
        {"noConfiguration",
         [&] { servers.state().faults().set("download", mailConfiguration, quenmar::sim::Fault::status(503)); }},
        {"rejected", [&] { servers.state().mail().setFault(SmtpFault::rejectMessage); }},
        {"noStartTls", [&] { servers.state().mail().setFault(SmtpFault::noStartTls); }},
        {"authenticationRefused", [&] { servers.state().mail().setFault(SmtpFault::refuseAuthentication); }},
        {"dropped", [&] { servers.state().mail().setFault(SmtpFault::dropConnection); }},
        // A server that never greets is given up after the connect time-out.
        {"noGreeting",
         [&] {
             servers.state().mail().setFault(SmtpFault::noGreeting);
             // Shortened so the case ends in 300 ms instead of waiting out the normal connect
             // time-out.
             state().emailer.timeouts.connect = 300ms;
         }},
        // One that goes silent after the message is given up after the stall time.
        {"silentAfterMessage",
         [&] {
             servers.state().mail().setFault(SmtpFault::silentAfterMessage);
             // Shortened so the silence after the message is given up after one second.
             state().emailer.timeouts.stall = 1s;
         }},
    };
    SupportPage& support = openSupport();
    // Typed once; the address stays in the field for every case.
    type(support.emailEntry(), QStringLiteral("ada.glider@example.org"));
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        each.arrange();
        // The longest time the event loop was held, checked below the loose limit so no failure
        // path blocks the window.
        const testing_support::LoopWatch watch;
        press(support.sendButton());
        const QPointer<BrandDialog> dialog = awaitDialog();
        ASSERT_TRUE(dialog);
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
        EXPECT_EQ(textsOf(dialog), QStringList({QStringLiteral("E-mail not sent"), notSentText}));
        page.saveScreenshot(QString::fromLatin1(each.name));
        press(dialog->buttons().front());
        EXPECT_TRUE(page.waitFor([&] { return !dialog || !dialog->isOpen(); }));
        // OK on the failure dialog only closes it and stays on the support page, unlike the
        // success dialog.
        EXPECT_EQ(state().page.value(), UpdaterPage::support);
        EXPECT_FALSE(support.sendProgress()->isVisible());
        servers.state().mail().setFault(SmtpFault::none);
        servers.state().faults().clearAll();
    }
    // No case got a mail through.
    EXPECT_TRUE(mails().empty());
}

TEST_F(SupportPageTest, SendLogsGovernsTheAttachmentAndAnErrorAlsoReachesTheHandler) {
    testing_support::CaughtErrors caught;
    SupportPage& support = openSupport();
    type(support.emailEntry(), QStringLiteral("ada.glider@example.org"));
    // A log that cannot be read is no matter once the switch is off.
    state().emailer.logPath = QStringLiteral("/nonexistent/main.log");

    // The switch is on by default, so this press turns it off.
    press(support.sendLogsItem()->toggle());
    EXPECT_FALSE(state().supportPage.sendLogs);
    EXPECT_FALSE(support.sendLogsItem()->toggle()->value());
    press(support.sendButton());
    QPointer<BrandDialog> dialog = awaitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textsOf(dialog).value(0), QStringLiteral("E-mail sent"));
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_EQ(mails().front().message().attachment("main.log"), nullptr);
    // Dismissed directly so the next send opens a new dialog.
    dialog->dismiss();

    // Turned back on, sending must now read the unreadable log and fail.
    press(support.sendLogsItem()->toggle());
    EXPECT_TRUE(support.sendLogsItem()->toggle()->value());
    press(support.sendButton());
    dialog = awaitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textsOf(dialog), QStringList({QStringLiteral("E-mail not sent"), notSentText}));
    // The read failure reaches the error handler as well as the dialog.
    ASSERT_TRUE(page.waitFor([&] { return !caught.errors.isEmpty(); }));
    EXPECT_TRUE(caught.errors.front().contains(QStringLiteral("log file cannot be read")))
        << caught.errors.front().toStdString();
    // Still one mail, the one sent without logs.
    EXPECT_EQ(mails().size(), 1u);
    page.saveScreenshot();
}

TEST_F(SupportPageTest, ASignedInDeviceFillsAnEmptyAddressAndLeavesATypedOne) {
    // Pairs a cloud device with the key of the volume plugged below, so the support page can fill
    // the account's name and address.
    servers.state().cloud().update([](quenmar::sim::CloudContent& content) {
        content.devices.push_back(
            quenmar::sim::CloudDevice::paired(quenmar::sim::DeviceIdentity::keyFor("tavriB", 321), 1001));
    });
    SupportPage& support = openSupport();
    type(support.emailEntry(), QStringLiteral("typed@example.org"));
    QTextDocument* email = state().supportPage.email.document();

    page.plug(testing_support::volume("tavriB", 321));
    // Waits until the selected device is signed in and the name has been filled.
    ASSERT_TRUE(page.waitFor([&] {
        return state().selectedDevice && state().cloud.isLoggedInSync(*state().selectedDevice) &&
               !state().supportPage.name.text().isEmpty();
    }));
    page.settle();
    EXPECT_EQ(state().supportPage.name.text(), QStringLiteral("Ada Glider"));
    // A typed address is left as typed when the account arrives.
    EXPECT_EQ(email->toPlainText(), QStringLiteral("typed@example.org"));

    // An empty field takes the account's address once; cleared again, it stays empty.
    clear(support.emailEntry());
    // Called with no change, so the page re-runs its filling against an empty field.
    state().setState();
    page.settle();
    EXPECT_EQ(email->toPlainText(), QStringLiteral("ada.glider@example.com"));
    page.saveScreenshot();
    clear(support.emailEntry());
    state().setState();
    page.settle();
    // The account's address is filled only once; an emptied field stays empty.
    EXPECT_EQ(email->toPlainText(), QString());

    type(support.emailEntry(), QStringLiteral("other@example.org"));
    press(support.sendButton());
    ASSERT_TRUE(awaitDialog());
    ASSERT_EQ(mails().size(), 1u);
    // The From header joins the account's name with the address typed in the field.
    EXPECT_EQ(MimeMessage::decodeWords(mails().front().message().header("From")), "\"Ada Glider\" <other@example.org>");
}

TEST_F(SupportPageTest, ADeviceWithoutKeyBuildsThePage) {
    auto options = testing_support::volume("tavriB", 77);
    // Plugged without identity, so the device has no key.
    options.identity = false;
    const QString root = page.plug(options);
    ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice && state().selectedDevice->rootPath == root; }));
    ASSERT_FALSE(state().selectedDevice->deviceKey);
    SupportPage& support = openSupport();
    EXPECT_TRUE(support.isVisible());
    EXPECT_EQ(state().supportPage.email.text(), QString());
    // With no key both name and address stay empty, and the page is still built.
    EXPECT_EQ(state().supportPage.name.text(), QString());
    page.saveScreenshot();
}

TEST_F(SupportPageTest, OpenShowsTheWholeLogEvenAtMegabytes) {
    {
        QFile log(state().logManager.file());
        ASSERT_TRUE(log.open(QIODevice::Append));
        // Appends numbered lines until the file holds at least 4 * 1024 * 1024 = 4,194,304 bytes.
        for (int line = 0; log.size() < 4 * 1024 * 1024; ++line)
            log.write("2021-03-07T09:30:00.000: 🔄 Copying airspace file " + QByteArray::number(line) +
                      " of the Alps\n");
    }
    SupportPage& support = openSupport();
    press(support.viewLogsItem()->openButton());
    const QPointer<BrandDialog> dialog = awaitDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textsOf(dialog).value(0), QStringLiteral("Logs"));
    // The logs dialog has no buttons.
    EXPECT_TRUE(dialog->buttons().empty());
    const auto* view = dialog->findChild<quenmar::LogView*>();
    ASSERT_NE(view, nullptr);
    // Megabytes come in parts over a few turns of the loop.
    ASSERT_TRUE(page.waitFor([&] { return view->isComplete(); }));
    // The whole file is shown, not a truncated tail.
    EXPECT_EQ(view->toPlainText(), state().logManager.content());
    EXPECT_TRUE(view->toPlainText().endsWith(QStringLiteral(" of the Alps\n")));
    page.saveScreenshot();
}

}  // namespace
