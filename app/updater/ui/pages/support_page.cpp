/*
 * Builds the support form once and refreshes it from SupportPageState on each rebuild, so typed
 * text lives in the state's controllers, not in the widgets. rebuild first fills the name and an
 * empty e-mail field from the selected device's signed-in account, then reconfigures every field
 * and the SEND button. SEND validates the form held in the state, marks the state as sending and
 * starts a coroutine that mails the report. Its outcome, a result or an exception, reaches the
 * page only if the page still exists, and then opens a confirmation or a failure dialog.
 */
#include "updater/ui/pages/support_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "cloud/account.h"
#include "cloud/cloud.h"
#include "toolkit/error_zone.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device.h"
#include "updater/log_manager.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/pages/support_page_extension.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_entry_item.h"
#include "updater/ui/widgets/brand_settings_item.h"
#include "updater/ui/widgets/brand_text.h"
#include "utils/emailer.h"
#include "utils/extensions.h"
#include "utils/injector.h"

namespace quenmar {

namespace {

constexpr int descriptionLines = 9;
constexpr int sendWidth = 52;
constexpr int sendHeight = 20;

// A valid address gives no error; any other text gives the message shown under the field.
std::optional<QString> emailError(const QString& text) {
    if (isValidEmail(text))
        return std::nullopt;
    return QStringLiteral("Please enter a valid email");
}

// A column of items; those without an alignment take its whole width.
QWidget* column(const std::vector<std::pair<QWidget*, Qt::Alignment>>& items) {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [item, alignment] : items)
        layout->addWidget(item, 0, alignment);
    return box;
}

}  // namespace

// Every field is created here once, empty; titles, controllers and actions come from rebuild, so
// the page must be rebuilt before it is usable.
SupportPage::SupportPage(MainPageState& state, QWidget* parent)
    : PagePart(parent),
      state_(state),
      email_(new BrandEntryItem({})),
      sendLogs_(new BrandSettingsItem({})),
      viewLogs_(new BrandSettingsItem({})),
      description_(new BrandEntryItem({})),
      progress_(new toolkit::PictureView(state.assetManager.iconProgress)),
      send_(new BrandButton()) {
    // SEND and the progress icon share one row, right-aligned under the description, with the icon
    // to the left of the button.
    auto* sendRow = new QWidget();
    auto* sendLayout = new QHBoxLayout(sendRow);
    sendLayout->setContentsMargins(BrandStyles::gap4, 0, BrandStyles::gap4, 0);
    sendLayout->setSpacing(BrandStyles::gap8);
    sendLayout->addWidget(progress_, 0, Qt::AlignVCenter);
    sendLayout->addWidget(send_, 0, Qt::AlignVCenter);

    auto* form = new QHBoxLayout();
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    // Two columns of equal stretch, both top-aligned: the address and the log switches on the
    // left, the description and SEND on the right.
    form->addWidget(column({{email_, {}}, {sendLogs_, {}}, {viewLogs_, {}}}), 1, Qt::AlignTop);
    form->addSpacing(BrandStyles::gap32);
    form->addWidget(column({{description_, {}}, {sendRow, Qt::AlignRight}}), 1, Qt::AlignTop);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(BrandStyles::pageMargin, BrandStyles::pageMargin, BrandStyles::pageMargin,
                             BrandStyles::pageMargin);
    page->setSpacing(0);
    page->addWidget(new BrandText(QStringLiteral("Contact Support"),
                                  {BrandStyles::pageTitleSize, BrandStyles::titleColor, BrandStyles::w400}),
                    0, Qt::AlignLeft);
    page->addSpacing(BrandStyles::gap32);
    page->addLayout(form);
    page->addStretch(1);
}

void SupportPage::rebuild() {
    // Runs before the fields are configured, so a name or address filled from the account is
    // already in the controllers when they are shown.
    fillFromAccount();
    SupportPageState& support = state_.supportPage;
    email_->configure({.title = QStringLiteral("E-Mail"),
                       .label = QStringLiteral("your email"),
                       .controller = &support.email,
                       .validator = emailError});
    sendLogs_->configure({.title = QStringLiteral("Send Logs"),
                          .subtitle = QStringLiteral("You agree to share logs with Quenmar."),
                          .value = support.sendLogs,
                          .onChanged = [this](std::optional<bool> value) {
                              // An absent value is taken as on, and the new value is stored
                              // through setState.
                              state_.setState([this, value] { state_.supportPage.sendLogs = value.value_or(true); });
                          }});
    viewLogs_->configure({.title = QStringLiteral("View Logs"),
                          .subtitle = QStringLiteral("See what information you're sending"),
                          .onChanged = [this](std::optional<bool>) {
                              // View Logs holds no value; any change of it opens the dialog with
                              // the log manager's current content instead of storing anything.
                              SupportPageExtension::_showLogDialog(state_, state_.logManager.content());
                          }});
    description_->configure({.title = QStringLiteral("Describe your problem"),
                             .label = QStringLiteral("in as many details as you can."),
                             .controller = &support.description,
                             .minLines = descriptionLines,
                             .maxLines = descriptionLines});
    // The progress icon is visible exactly while sending is set in the state.
    progress_->setVisible(support.sending);
    // While a mail is under way SEND does nothing.
    send_->configure({.text = QStringLiteral("SEND"),
                      .onPressed = support.sending ? std::function<void()>() : [this] { send(); },
                      .height = sendHeight,
                      .invert = true,
                      .width = sendWidth});
}

void SupportPage::fillFromAccount() {
    const std::shared_ptr<Device>& device = state_.selectedDevice;
    // With no selected device, or no account signed in for it, every field stays as it is.
    const std::shared_ptr<Account> account = device ? state_.cloud.isLoggedInSync(*device) : nullptr;
    if (!account)
        return;
    SupportPageState& support = state_.supportPage;
    const QString name = account->toString();
    // The name is written only when it differs, so an unchanged account leaves the controller
    // alone.
    if (support.name.text() != name)
        support.name.setText(name);
    // Rebuilds come with every progress step: what the user typed, or cleared,
    // stays.
    if (account->email && support.email.text().isEmpty() && support.filledEmail != *account->email) {
        // Example: the account address is put into the empty field and recorded in filledEmail; if
        // the user then clears the field, it is empty but filledEmail equals the account address,
        // so the next rebuild leaves it empty.
        support.email.setText(*account->email);
        support.filledEmail = *account->email;
    }
}

bool SupportPage::validate() {
    // Both fields are validated before the results are combined, so each shows its own error even
    // when the first has already failed.
    const bool email = email_->validate();
    const bool description = description_->validate();
    return email && description;
}

void SupportPage::send() {
    SupportPageState& support = state_.supportPage;
    // Returns without effect while a mail is under way, before the page has been recorded in the
    // state, or when a field fails; formKey is the page set by buildSupportPage.
    if (support.sending || !support.formKey || !support.formKey->validate())
        return;
    // sending is set before the mail starts, so a second SEND in the meantime stops at the check
    // above.
    state_.setState([&support] { support.sending = true; });
    // The texts and the switch are copied as they stand now, so later edits do not change the
    // mail. A QPointer to the page is passed so the coroutine can tell whether the page still
    // exists when the mail ends.
    toolkit::spawn(Injector::shared<Emailer>(),
                   mail(QPointer<SupportPage>(this), state_.emailer, support.name.text(), support.email.text(),
                        support.description.text(), support.sendLogs));
}

QCoro::Task<> SupportPage::mail(QPointer<SupportPage> page, Emailer& emailer, QString name, QString email, QString text,
                                bool attachLog) {
    bool sent = false;
    std::exception_ptr error;
    // Any exception from sending is caught and held, so the page still leaves its sending state
    // before the error is rethrown.
    try {
        sent = co_await emailer.send(std::move(name), std::move(email), std::move(text), attachLog);
    } catch (...) {
        error = std::current_exception();
    }
    // Only a page that still exists hears the outcome; when an exception occurred, sent is still
    // false and the mail counts as not sent.
    if (page)
        page->sendingEnded(sent);
    // The page shows the failure; the error handler gets the error as well.
    if (error)
        std::rethrow_exception(error);
}

void SupportPage::sendingEnded(bool sent) {
    // sending is cleared through setState, so SEND and the progress icon return to their idle form
    // at the next rebuild.
    state_.setState([this] { state_.supportPage.sending = false; });
    // A sent mail opens the confirmation, whose OK shows page main; a failed one opens the
    // not-sent dialog, which only closes.
    if (sent)
        SupportPageExtension::_showConfirmationDialog(state_,
                                                      [&state = state_] { state.page.setValue(UpdaterPage::main); });
    else
        SupportPageExtension::_showNotSentDialog(state_);
}

}  // namespace quenmar
