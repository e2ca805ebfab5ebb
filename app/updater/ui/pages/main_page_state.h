#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "toolkit/value_notifier.h"
#include "updater/devices/device_manager.h"
#include "updater/rss_feed.h"
#include "updater/ui/pages/page_menu_state.h"
#include "updater/ui/pages/restore_page_state.h"
#include "updater/ui/pages/support_page_state.h"
#include "updater/ui/pages/updater_page.h"

namespace toolkit {
class PageFrame;
class Rebuilder;
class ScrolledPages;
}  // namespace toolkit

namespace quenmar {

class AirportUpdater;
class AirspaceUpdater;
class Application;
class AssetManager;
class AutoUpdater;
class Cloud;
class CloudAuthUpdater;
class Device;
class Emailer;
class HeaderBar;
class LogManager;
class NewsFooter;
class PagePart;
class RssManager;
class Settings;
class SoftwareUpdater;
class UriStore;

// The one page state of the window: the services it looked up, the devices, the
// selected device, the news item and the page switch. It builds the window (header,
// the shown page's body, news footer, side menu) into persistent widgets, which a
// rebuild refreshes once per frame of the window however many changes came in;
// what a change does to the state happens at once.
class MainPageState {
public:
    MainPageState();
    MainPageState(const MainPageState&) = delete;
    MainPageState& operator=(const MainPageState&) = delete;
    ~MainPageState();

    // Looked up in this order.
    Application& application;
    LogManager& logManager;
    Settings& settings;
    UriStore& uriStore;
    DeviceManager& deviceManager;
    SoftwareUpdater& softwareUpdater;
    AirspaceUpdater& airspaceUpdater;
    AirportUpdater& airportUpdater;
    CloudAuthUpdater& cloudAuthUpdater;
    Cloud& cloud;
    Emailer& emailer;
    RssManager& rssManager;
    AssetManager& assetManager;
    AutoUpdater& autoUpdater;

    toolkit::ValueNotifier<UpdaterPage> page{UpdaterPage::main};
    RestorePageState restorePage;
    SupportPageState supportPage;
    PageMenuState pageMenu;
    // The manager's list as last taken (the same object); null until the first notification.
    DeviceManager::DeviceList devices;
    std::shared_ptr<Device> selectedDevice;
    std::optional<RssItem> newsItem;

    // Listens to the engine and starts it, in a fixed order.
    void initState();
    // The window; owned by whoever shows it.
    toolkit::PageFrame* frame() const { return frame_; }
    HeaderBar* header() const { return header_; }
    NewsFooter* footer() const { return footer_; }

    // Runs change on the state at once and asks for one rebuild of the window.
    void setState(const std::function<void()>& change = {});
    // Whether a requested rebuild still waits for its frame.
    bool isRebuildPending() const;
    // Refreshes the window from the state now.
    void build();
    // The body of page main, made once.
    PagePart* buildMainPage();
    // The side menu, made at each opening of the drawer.
    PagePart* buildMenu();
    // The body of page settings, made once.
    PagePart* buildSettingsPage();
    // The body shown now; null for a page without one.
    PagePart* shownBody() const;

    // The EJECT row's click: a device with running updates asks first; any other
    // is unmounted at once (off the loop) and the device list refreshed.
    void ejectDevice(std::shared_ptr<Device> device);
    // Asks whether to eject device while its updates run; "Eject" cancels the
    // running updates of every device, then ejects device.
    void _showEjectDialog(std::shared_ptr<Device> device);
    // Offers a newer version of the program; callback starts the self-update.
    void _showUpdateDialog(std::function<void()> callback);

private:
    void onDevices();
    PagePart* body(UpdaterPage shown);

    std::shared_ptr<toolkit::Rebuilder> rebuilder_;
    toolkit::Listenable::ListenerId devicesListener_ = 0;
    toolkit::Listenable::ListenerId newsListener_ = 0;

    QPointer<toolkit::PageFrame> frame_;
    HeaderBar* header_ = nullptr;
    toolkit::ScrolledPages* bodies_ = nullptr;
    std::map<UpdaterPage, PagePart*> builtBodies_;
    QWidget* emptyBody_ = nullptr;
    NewsFooter* footer_ = nullptr;
};

}  // namespace quenmar
