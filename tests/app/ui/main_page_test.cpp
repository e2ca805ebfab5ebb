#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "sim/device_identity.h"
#include "support/fake_runner.h"
#include "support/ink.h"
#include "support/main_page_window.h"
#include "toolkit/page_frame.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/pages/device_card.h"
#include "updater/ui/pages/general_panel.h"
#include "updater/ui/pages/main_body.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/cloud_panel.h"
#include "updater/ui/widgets/tap_box.h"
#include "updater/ui/widgets/update_items.h"
#include "updater/updaters/cloud_auth_update.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/updaters/software_updater.h"
#include "updater/uri_store.h"

using quenmar::CloudAuthUpdate;
using quenmar::MainBody;
using testing_support::expectInk;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;
using testing_support::volume;

namespace {

using namespace std::chrono_literals;

// The strongest ink of a text as drawn: the pixel farthest from the white page.
QRgb inkOf(QWidget* text, MainPageWindow& page) {
    return testing_support::inkIn(page.image(), testing_support::areaIn(text, &page.window()));
}

class MainPageTest : public ::testing::Test {
protected:
    quenmar::MainPageState& state() { return page.state(); }
    MainBody& body() { return page.mainBody(); }

    // Plugs a volume in and waits until the page shows it with its sign-in settled.
    std::shared_ptr<quenmar::Device> show(quenmar::sim::VolumeOptions options) {
        const QString root = page.plug(std::move(options));
        std::shared_ptr<quenmar::Device> device;
        EXPECT_TRUE(page.waitFor([&] {
            device = state().selectedDevice;
            return device && device->rootPath == root && device->getUpdate(state().softwareUpdater) &&
                   (!device->isUpdateable() || device->getUpdate(state().cloudAuthUpdater));
        })) << root.toStdString();
        page.settle();
        return device;
    }

    SimulatedServers servers;
    MainPageWindow page{servers};
};

TEST_F(MainPageTest, WithoutDeviceTheCardAloneAsksToConnectOne) {
    const int raised = fake_runner::bringToFrontCalls;
    page.start();
    // Nothing to show: the window stays where it is (minimised after a start at log-in).
    EXPECT_EQ(fake_runner::bringToFrontCalls, raised);
    EXPECT_EQ(state().selectedDevice, nullptr);
    EXPECT_TRUE(state().devices && state().devices->empty());
    const quenmar::DeviceCard* card = body().deviceCard();
    EXPECT_TRUE(card->connectHint()->isVisible());
    EXPECT_FALSE(card->name()->isVisible());
    EXPECT_FALSE(body().generalPanel()->isVisible());
    EXPECT_EQ(card->picture()->picture(), state().assetManager.picture(QStringLiteral("assets/device_unknown.png")));
    EXPECT_EQ(card->picture()->height(), 64);
    // Centred in the body.
    const QRect shown = card->picture()->geometry().united(card->connectHint()->geometry());
    const QPoint middle = card->mapTo(&body(), shown.center());
    EXPECT_NEAR(middle.x(), body().width() / 2, 2);
    EXPECT_NEAR(middle.y(), body().height() / 2, 2);

    expectInk(inkOf(card->helpLink(), page), 0xFF538BB3);
    QTest::mouseClick(card->helpLink(), Qt::LeftButton);
    EXPECT_EQ(page.platform().openedUrls, QList<QUrl>({QUrl(state().uriStore.helpInfo)}));
    page.saveScreenshot();
}

struct DeviceCase {
    const char* name;
    const char* model;
    int serial;
    const char* title;
    const char* serialLine;
    bool cloudPanel;
    bool emptyHalf;
};

TEST_F(MainPageTest, EachModelShowsItsCardRowsAndPanels) {
    page.start();
    const DeviceCase cases[] = {
        {"tavri", "tavriB", 123, "Tavri B", "software serial: 123", true, false},
        {"drovo", "drovo", 456, "Drovo", "software serial: 456", true, false},
        {"quadrel", "quadrel", 789, "Quadrel", "software serial: 789", false, false},
        {"serialZero", "tavriB", 0, "Tavri B", "software serial: N/A", false, true},
    };
    for (const DeviceCase& each : cases) {
        SCOPED_TRACE(each.name);
        const int raised = fake_runner::bringToFrontCalls;
        const auto device = show(volume(each.model, each.serial));
        ASSERT_TRUE(device);
        EXPECT_EQ(fake_runner::bringToFrontCalls, raised + 1);
        const quenmar::DeviceCard* card = body().deviceCard();
        EXPECT_EQ(card->name()->text(), QString::fromLatin1(each.title));
        EXPECT_EQ(card->serialLine()->text(), QString::fromLatin1(each.serialLine));
        EXPECT_EQ(card->picture()->picture(), state().assetManager.picture(device->type.picture));
        EXPECT_EQ(card->mapTo(&body(), QPoint(0, 0)), QPoint(32, 32));
        const quenmar::GeneralPanel* general = body().generalPanel();
        EXPECT_TRUE(general->softwareRow()->isVisible());
        EXPECT_EQ(general->ejectRow()->statusText()->text(),
                  QStringLiteral("you can safely remove your device by clicking here."));
        expectInk(inkOf(general->ejectRow()->titleText(), page), 0xFF266A9D);
        EXPECT_EQ(body().cloudPanel()->isVisible(), each.cloudPanel);
        EXPECT_EQ(body().emptyHalf()->isVisible(), each.emptyHalf);
        if (each.cloudPanel || each.emptyHalf) {
            // The two halves split the width, 32 apart.
            const QWidget* right = each.cloudPanel ? static_cast<QWidget*>(body().cloudPanel()) : body().emptyHalf();
            EXPECT_NEAR(general->width(), right->width(), 1);
            EXPECT_EQ(right->x() - general->geometry().right() - 1, 32);
        } else {
            EXPECT_EQ(general->width(), body().width() - 2 * 32 - 32);
        }
        page.saveScreenshot(QString::fromLatin1(each.name));
        ASSERT_TRUE(QDir(device->rootPath).removeRecursively());
        ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice == nullptr; }));
        EXPECT_EQ(fake_runner::bringToFrontCalls, raised + 2);
    }
}

}  // namespace
