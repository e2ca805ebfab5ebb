/*
 * Holds the window's state and drives its widgets. The constructor looks up each service and makes
 * the page frame with its header, scrolled bodies and news footer, plus a Rebuilder that calls
 * build. initState then attaches listeners and starts the device and news services. Each change
 * goes through setState, which applies it at once and requests a rebuild. build shows the current
 * page's body, making it at first need, and refreshes that body, the footer and any open side
 * menu. Eject and self-update questions go through BrandDialog, with coroutine actions.
 */
#include "updater/ui/pages/main_page_state.h"

#include <QVBoxLayout>
#include <algorithm>

#include "application.h"
#include "cloud/cloud.h"
#include "toolkit/error_zone.h"
#include "toolkit/page_frame.h"
#include "toolkit/rebuilder.h"
#include "toolkit/scrolled_pages.h"
#include "updater/devices/device.h"
#include "updater/log_manager.h"
#include "updater/rss_manager.h"
#include "updater/settings.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/header_bar.h"
#include "updater/ui/pages/main_body.h"
#include "updater/ui/pages/news_footer.h"
#include "updater/ui/pages/restore_page_extension.h"
#include "updater/ui/pages/settings_page.h"
#include "updater/ui/pages/side_menu.h"
#include "updater/ui/pages/support_page_extension.h"
#include "updater/updaters/airport_updater.h"
#include "updater/updaters/airspace_updater.h"
#include "updater/updaters/auto_updater.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/updaters/software_updater.h"
#include "updater/uri_store.h"
#include "utils/emailer.h"
#include "utils/injector.h"
#include "utils/number_text.h"

namespace quenmar {

namespace {

// A change callback that outlives the page asks nothing of it.
std::function<void()> rebuildOf(const std::shared_ptr<toolkit::Rebuilder>& rebuilder) {
    // Only a weak reference is held, so a callback that runs after the Rebuilder is gone does
    // nothing.
    return [weak = std::weak_ptr<toolkit::Rebuilder>(rebuilder)] {
        if (const auto alive = weak.lock())
            alive->request();
    };
}

// The unmount waits for the device off the loop; the page stays live meanwhile.
// Whether it worked shows in the refreshed list.
QCoro::Task<> eject(DeviceManager& manager, std::shared_ptr<Device> device) {
    auto unmounting = manager.unmount(std::move(device));
    co_await std::move(unmounting);
    manager.refresh();
}

// The eject starts first: it ends the device's own runs as a whole before any goes
// on to its next item. The other devices' running updates are cancelled.
QCoro::Task<> ejectAfterCancelling(DeviceManager& manager, std::shared_ptr<Device> device) {
    // The root path is copied before the device is moved into the eject task.
    const QString root = device->rootPath;
    auto ejecting = eject(manager, std::move(device));
    // The cancellation's outcome comes back with its failure held, so a failed cancel still lets
    // the eject be awaited before that failure is rethrown.
    auto cancelling = toolkit::endingOf(manager.cancellAllUpdates(root));
    const std::exception_ptr failure = (co_await std::move(cancelling)).failure;
    co_await std::move(ejecting);
    if (failure)
        std::rethrow_exception(failure);
}

// A null settings pointer leaves the auto-update choice untouched; the callback runs either way.
QCoro::Task<> acceptUpdate(Settings* settings, std::function<void()> callback) {
    // Set before the update starts; the file has it before the process ends, also when
    // the installer ends it.
    if (settings)
        settings->autoUpdate.setValue(true);
    callback();
    co_return;
}

}  // namespace

MainPageState::MainPageState()
    : application(Injector::get<Application>()),
      logManager(Injector::get<LogManager>()),
      settings(Injector::get<Settings>()),
      uriStore(Injector::get<UriStore>()),
      deviceManager(Injector::get<DeviceManager>()),
      softwareUpdater(Injector::get<SoftwareUpdater>()),
      airspaceUpdater(Injector::get<AirspaceUpdater>()),
      airportUpdater(Injector::get<AirportUpdater>()),
      cloudAuthUpdater(Injector::get<CloudAuthUpdater>()),
      cloud(Injector::get<Cloud>()),
      emailer(Injector::get<Emailer>()),
      rssManager(Injector::get<RssManager>()),
      assetManager(Injector::get<AssetManager>()),
      autoUpdater(Injector::get<AutoUpdater>()) {
    auto* frame = new toolkit::PageFrame();
    frame_ = frame;
    // The window that shows the frame paces the rebuilds.
    rebuilder_ = std::make_shared<toolkit::Rebuilder>([this] { build(); }, frame);
    pageMenu.key = frame;
    frame->setBackground(BrandStyles::pageBackgroundColor);

    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The version text is "v", the formatted application version, three spaces, "build " and the
    // build number; a click on any header item opens the menu.
    header_ = new HeaderBar(
        assetManager,
        QStringLiteral("v") + versionText(application.version) + QStringLiteral("   build ") + application.buildNumber,
        [this] { pageMenu.openMenu(); });
    bodies_ = new toolkit::ScrolledPages();
    emptyBody_ = new QWidget();
    bodies_->addPage(emptyBody_);
    // A click on the footer opens the news item; the spawn also receives the shared RssManager.
    footer_ =
        new NewsFooter(assetManager, [this] { toolkit::spawn(Injector::shared<RssManager>(), rssManager.open()); });
    layout->addWidget(header_);
    layout->addWidget(bodies_, 1);
    layout->addWidget(footer_);
    frame->setBody(column);
    // Each time the drawer opens, a new side menu is made and rebuilt, so it starts from the
    // current state.
    frame->setDrawerBuilder([this] {
        PagePart* menu = buildMenu();
        menu->rebuild();
        return menu;
    });
}

MainPageState::~MainPageState() {
    // Unhooks the service listeners and callbacks that initState set, so later notifications no
    // longer reach this object.
    deviceManager.devices.removeListener(devicesListener_);
    rssManager.item.removeListener(newsListener_);
    settings.onChange = nullptr;
    autoUpdater.onShowDialog = nullptr;
}

void MainPageState::initState() {
    // Each listener is added before the service it listens to is started, and the closing build
    // fills the window at once instead of waiting for a rebuild.
    settings.onChange = rebuildOf(rebuilder_);
    devicesListener_ = deviceManager.devices.addListener([this] { onDevices(); });
    toolkit::spawn(Injector::shared<DeviceManager>(), deviceManager.init());
    newsListener_ = rssManager.item.addListener([this] { setState([this] { newsItem = rssManager.item.value(); }); });
    toolkit::spawn(Injector::shared<RssManager>(), rssManager.refresh());
    autoUpdater.onShowDialog = [this](std::function<void()> accept) { _showUpdateDialog(std::move(accept)); };
    // Every page change closes the side menu; the same page again changes nothing.
    page.addListener([this] { setState([this] { pageMenu.closeMenu(); }); });
    restorePage.init(*this);
    build();
}

void MainPageState::onDevices() {
    // The first list without a device brings nothing to show: raising the window
    // for it would undo the minimise of a start at log-in.
    const bool firstAndEmpty = !devices && deviceManager.devices.value()->empty();
    const bool changed = deviceManager.isChanged(devices) && !firstAndEmpty;
    setState([this] {
        devices = deviceManager.devices.value();
        // Each device's change callback requests a rebuild.
        for (const auto& device : *devices)
            device->onChange = rebuildOf(rebuilder_);
        // The old selection is matched by equality and replaced by the new list's object. If it is
        // gone, the first device is selected, or null for an empty list.
        const auto same = std::find_if(devices->begin(), devices->end(), [this](const auto& device) {
            return selectedDevice && *device == *selectedDevice;
        });
        if (same != devices->end())
            selectedDevice = *same;
        else
            selectedDevice = devices->empty() ? nullptr : devices->front();
    });
    // The window is raised only after the state has changed.
    if (changed)
        application.bringToFront();
}

void MainPageState::setState(const std::function<void()>& change) {
    // An empty change only requests a rebuild.
    if (change)
        change();
    rebuilder_->request();
}

bool MainPageState::isRebuildPending() const { return rebuilder_->isPending(); }

void MainPageState::build() {
    // frame_ is a QPointer, so it is null once the frame has been deleted, and the rebuild then
    // does nothing.
    if (!frame_)
        return;
    // The page's body is made on first need; a page without a body shows the empty body.
    PagePart* shown = body(page.value());
    bodies_->showPage(shown ? static_cast<QWidget*>(shown) : emptyBody_);
    if (shown)
        shown->rebuild();
    footer_->configure(newsItem);
    // The side menu is refreshed only while the drawer holds one.
    if (auto* menu = dynamic_cast<PagePart*>(frame_->drawerContent()))
        menu->rebuild();
}

PagePart* MainPageState::body(UpdaterPage shown) {
    // Null results are cached too, so a page without a body is not built again.
    const auto built = builtBodies_.find(shown);
    if (built != builtBodies_.end())
        return built->second;
    PagePart* part = nullptr;
    switch (shown) {
    case UpdaterPage::main:
        part = buildMainPage();
        break;
    case UpdaterPage::restore:
        part = new RestorePageExtension(*this);
        break;
    case UpdaterPage::settings:
        part = buildSettingsPage();
        break;
    case UpdaterPage::support:
        part = SupportPageExtension::buildSupportPage(*this);
        break;
    }
    // Each body that is made is added to the scrolled pages once, and showPage picks it later.
    if (part)
        bodies_->addPage(part);
    builtBodies_.emplace(shown, part);
    return part;
}

PagePart* MainPageState::shownBody() const {
    const auto built = builtBodies_.find(page.value());
    return built == builtBodies_.end() ? nullptr : built->second;
}

PagePart* MainPageState::buildMainPage() { return new MainBody(*this); }

PagePart* MainPageState::buildMenu() { return new SideMenu(*this); }

PagePart* MainPageState::buildSettingsPage() { return new SettingsPage(*this); }

void MainPageState::ejectDevice(std::shared_ptr<Device> device) {
    // A null device is ignored.
    if (!device)
        return;
    if (deviceManager.updatesInProgress(*device)) {
        _showEjectDialog(std::move(device));
        return;
    }
    toolkit::spawn(eject(deviceManager, std::move(device)));
}

void MainPageState::_showEjectDialog(std::shared_ptr<Device> device) {
    if (!frame_)
        return;
    DeviceManager& manager = deviceManager;
    // The message wraps at half the frame's width. Eject captures the manager by reference and the
    // device by shared pointer, and Continue Updating has no action.
    BrandDialog::open(frame_,
                      {.icon = assetManager.iconTriangle,
                       .title = QStringLiteral("Update in progress"),
                       .message = QStringLiteral("You can safely eject your device, however the new data "
                                                 "will not be copied to the device."),
                       .messageWidth = frame_->width() / 2,
                       .buttons = {{.text = QStringLiteral("Eject"),
                                    .action = [&manager, device] { return ejectAfterCancelling(manager, device); }},
                                   {.text = QStringLiteral("Continue Updating"), .invert = true, .safe = true}}});
}

void MainPageState::_showUpdateDialog(std::function<void()> callback) {
    if (!frame_)
        return;
    // start makes each button's action: Yes passes null, so only the update starts; Always passes
    // the settings, so automatic updates are switched on first.
    const auto start = [callback](Settings* store) {
        return [callback, store] { return acceptUpdate(store, callback); };
    };
    BrandDialog::open(frame_,
                      {.icon = assetManager.iconTriangle,
                       .title = QStringLiteral("Update Application"),
                       .message = QStringLiteral("A new version of Quenmar Updater is avaiable.\n"
                                                 "Would you like to update?"),
                       .buttons = {{.text = QStringLiteral("No"), .safe = true},
                                   {.text = QStringLiteral("Yes"), .border = true, .action = start(nullptr)},
                                   {.text = QStringLiteral("Always"), .invert = true, .action = start(&settings)}}});
}

}  // namespace quenmar
