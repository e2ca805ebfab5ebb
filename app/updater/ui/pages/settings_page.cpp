/*
 * Shows the settings page: a title and two toggle rows, made once in the constructor and refilled
 * from state_.settings at each rebuild. Each toggle writes through store, which sets the setting
 * when a value is given and then calls state_.setState.
 */
#include "updater/ui/pages/settings_page.h"

#include <QVBoxLayout>

#include "toolkit/platform.h"
#include "updater/settings.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/widgets/brand_settings_item.h"
#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

SettingsPage::SettingsPage(MainPageState& state, QWidget* parent)
    : PagePart(parent),
      state_(state),
      runOnStartup_(new BrandSettingsItem({})),
      autoUpdate_(new BrandSettingsItem({})) {
    auto* column = new QVBoxLayout(this);
    const int margin = BrandStyles::pageMargin;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(new BrandText(
        QStringLiteral("Settings"),
        {.size = BrandStyles::pageTitleSize, .color = BrandStyles::titleColor, .weight = BrandStyles::w400}));
    column->addSpacing(BrandStyles::gap32);
    column->addWidget(runOnStartup_);
    column->addWidget(autoUpdate_);
    column->addStretch(1);
}

void SettingsPage::rebuild() {
    Settings& settings = state_.settings;
    // The startup row is shown only on Windows, but it is configured on every platform.
    runOnStartup_->setVisible(toolkit::Platform::current().isWindows());
    runOnStartup_->configure(
        {.title = QStringLiteral("Run on startup"),
         .subtitle = QStringLiteral("Start Updater when the computer starts"),
         .value = settings.runOnStartup.value(),
         .onChanged = [this, &settings](std::optional<bool> value) { store(settings.runOnStartup, value); }});
    autoUpdate_->configure(
        {.title = QStringLiteral("Automatically update"),
         .subtitle = QStringLiteral("Update Updater automatically when a new version is available"),
         .value = settings.autoUpdate.value(),
         .recommended = true,
         .onChanged = [this, &settings](std::optional<bool> value) { store(settings.autoUpdate, value); }});
}

// A null value leaves the setting unchanged, yet setState still runs either way.
void SettingsPage::store(toolkit::ValueNotifier<bool>& setting, std::optional<bool> value) {
    if (value)
        setting.setValue(*value);
    state_.setState();
}

}  // namespace quenmar
