/*
 * Builds the drawer's menu as one column: fixed entries above, a sub-column of device entries,
 * then fixed entries below, with a stretch pushing the last entry to the bottom. The constructor
 * lays out the fixed entries once, and rebuild keeps the device entries in step with the state's
 * device list, reusing existing widgets. Taps write to the shared MainPageState: they set its
 * page, close the menu or change the selected device.
 */
#include "updater/ui/pages/side_menu.h"

#include <QPainter>
#include <QVBoxLayout>

#include "application.h"
#include "updater/devices/device.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/widgets/brand_menu_item.h"
#include "utils/process_exit.h"

namespace quenmar {

namespace {

constexpr int inset = 8;
constexpr int topGap = 4;
constexpr int menuGap = 30;

// The title is the device type's name with, for an updateable device only, its serial number in
// brackets; a device that is not updateable reads as the type name followed by empty brackets.
BrandMenuItem::Params deviceEntry(const Device& device, std::function<void()> onTap) {
    return {.title = device.type.name + QStringLiteral(" (") +
                     (device.isUpdateable() ? *device.serialNumber : QString()) + QLatin1Char(')'),
            .onTap = std::move(onTap),
            .fontSize = BrandStyles::secondarySize};
}

}  // namespace

SideMenu::SideMenu(MainPageState& state, QWidget* parent)
    : PagePart(parent), state_(state), deviceColumn_(new QVBoxLayout()) {
    const AssetManager& icons = state.assetManager;
    // Returns, for a page, a tap action that makes it the shown page; the state is captured by
    // reference, so it must outlive the menu's entries.
    const auto showPage = [&state](UpdaterPage page) { return [&state, page] { state.page.setValue(page); }; };
    // Adds an entry both to the column and to the given list, so above_ and below_ hold the fixed
    // entries in the order they appear on screen, which entries() relies on.
    const auto add = [](QVBoxLayout* column, std::vector<BrandMenuItem*>& into, const BrandMenuItem::Params& params) {
        into.push_back(new BrandMenuItem(params));
        column->addWidget(into.back());
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(0);
    column->addSpacing(topGap);
    add(column, above_,
        {.title = QStringLiteral("Menu"),
         .color = BrandStyles::brandColor,
         .icon = icons.iconBurger,
         .onTap = [&state] { state.pageMenu.closeMenu(); },
         .fontWeight = BrandStyles::w500});
    column->addSpacing(menuGap);
    add(column, above_,
        {.title = QStringLiteral("Connected devices"),
         .icon = icons.iconDevices,
         .onTap = showPage(UpdaterPage::main)});
    // Device entries get their own zero-margin column placed between the two fixed groups, so
    // rebuild can add and remove them without touching the others.
    deviceColumn_->setContentsMargins(0, 0, 0, 0);
    deviceColumn_->setSpacing(0);
    column->addLayout(deviceColumn_);
    add(column, below_,
        {.title = QStringLiteral("Settings"), .icon = icons.iconSettings, .onTap = showPage(UpdaterPage::settings)});
    add(column, below_,
        {.title = QStringLiteral("Contact support"),
         .icon = icons.iconQuestion,
         .onTap = showPage(UpdaterPage::support)});
    add(column, below_, {.title = QStringLiteral("Minimize to Tray"), .icon = icons.iconTray, .onTap = [&state] {
                             state.application.minimize();
                             state.pageMenu.closeMenu();
                         }});
    // At once: no question, no wait for running updates, nothing saved beyond what is written.
    add(column, below_,
        {.title = QStringLiteral("Quit Updater"), .icon = icons.iconQuit, .onTap = [] { exitProcess(0); }});
    // The stretch takes all spare height, so "Restore software" sits at the bottom of the panel,
    // apart from the rest.
    column->addStretch(1);
    // Always from the introduction, also when the wizard was left in the middle.
    add(column, below_, {.title = QStringLiteral("Restore software"), .icon = icons.iconRepair, .onTap = [&state] {
                             state.restorePage.reset();
                             state.page.setValue(UpdaterPage::restore);
                         }});
}

void SideMenu::rebuild() {
    // Without a device list the count is zero and every existing device entry is removed.
    const std::size_t count = state_.devices ? state_.devices->size() : 0;
    // Surplus entries are deleted from the end, and deleting a widget also takes it out of its
    // layout. For example, with three entries and two devices the third is deleted and the first
    // two are reconfigured.
    while (deviceEntries_.size() > count) {
        delete deviceEntries_.back();
        deviceEntries_.pop_back();
    }
    for (std::size_t at = 0; at < count; ++at) {
        const Device& device = *state_.devices->at(at);
        // The tap captures the device's root path, not the device, so a tap looks the device up
        // again in the list current at that time.
        const auto params = deviceEntry(device, [this, root = device.rootPath] { selectDevice(root); });
        // An entry keeps its place, and with it whether the pointer is over it.
        if (at < deviceEntries_.size()) {
            deviceEntries_[at]->configure(params);
            continue;
        }
        deviceEntries_.push_back(new BrandMenuItem(params));
        deviceColumn_->addWidget(deviceEntries_.back());
    }
}

// Matches the layout from top to bottom: the fixed entries above, the device entries, then the
// fixed entries below.
std::vector<BrandMenuItem*> SideMenu::entries() const {
    std::vector<BrandMenuItem*> shown = above_;
    shown.insert(shown.end(), deviceEntries_.begin(), deviceEntries_.end());
    shown.insert(shown.end(), below_.begin(), below_.end());
    return shown;
}

void SideMenu::selectDevice(const QString& rootPath) {
    MainPageState& state = state_;
    // The change captures the state and the path, not the menu, and matches by root path; with no
    // match selectedDevice keeps its value. The menu is closed inside the same change.
    state.setState([&state, rootPath] {
        if (state.devices) {
            for (const auto& device : *state.devices) {
                if (device->rootPath == rootPath)
                    state.selectedDevice = device;
            }
        }
        state.pageMenu.closeMenu();
    });
    // Page main is shown only after the selection has been stored.
    state.page.setValue(UpdaterPage::main);
}

// The panel paints its own background, filling its whole rectangle with the brand's panel colour.
void SideMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BrandStyles::panelBackgroundColor);
}

}  // namespace quenmar
