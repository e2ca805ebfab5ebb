/*
 * Creates the support page and the three dialogs it opens. buildSupportPage records the new page
 * in the state as its form, which SEND later validates. Each dialog opens over the state's frame
 * and returns a guarded pointer to it, or null when there is no frame.
 */
#include "updater/ui/pages/support_page_extension.h"

#include "toolkit/page_frame.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/pages/support_page.h"
#include "updater/ui/widgets/log_view.h"

namespace quenmar {

namespace {

// Wraps a plain action in a coroutine task, which is the form a dialog button's action takes here;
// the action runs when the task body runs.
QCoro::Task<> runAction(std::function<void()> action) {
    action();
    co_return;
}

}  // namespace

PagePart* SupportPageExtension::buildSupportPage(MainPageState& state) {
    auto* page = new SupportPage(state);
    // Recording the page as formKey is what lets SupportPage::send validate it; until this runs,
    // SEND returns without effect.
    state.supportPage.formKey = page;
    return page;
}

QPointer<BrandDialog> SupportPageExtension::_showConfirmationDialog(MainPageState& state,
                                                                    std::function<void()> action) {
    // Without a frame there is nothing to open over, so no dialog is made and the caller gets
    // null.
    if (!state.frame())
        return nullptr;
    // The OK button's closure holds its own copy of action, so the action lives on after this call
    // returns.
    return BrandDialog::open(
        state.frame(),
        {.icon = state.assetManager.iconCheck,
         .title = QStringLiteral("E-mail sent"),
         .message = QStringLiteral("Thank you for sending the e-mail, we\u2019ll respond as soon as possible."),
         .buttons = {{.text = QStringLiteral("OK"), .action = [action] { return runAction(action); }}}});
}

QPointer<BrandDialog> SupportPageExtension::_showNotSentDialog(MainPageState& state) {
    if (!state.frame())
        return nullptr;
    return BrandDialog::open(
        state.frame(),
        {.icon = state.assetManager.iconTriangle,
         .title = QStringLiteral("E-mail not sent"),
         .message = QStringLiteral("The e-mail could not be sent. Please check your connection and try again."),
         .buttons = {{.text = QStringLiteral("OK")}}});
}

QPointer<BrandDialog> SupportPageExtension::_showLogDialog(MainPageState& state, const QString& log) {
    if (!state.frame())
        return nullptr;
    // The log view is given the frame's current size as its bound.
    return BrandDialog::open(state.frame(),
                             {.title = QStringLiteral("Logs"), .content = new LogView(log, state.frame()->size())});
}

}  // namespace quenmar
