/*
 * Checks that the cloud updaters, driven through a device manager's refresh passes on a manual
 * clock, leave one waiting task for each of the five updaters that wait for a device's sign-in. It
 * also checks that these waits end once the device is dropped or signs in. The fixture registers a
 * Drovo detector and six cloud updaters that share the fixture's cloud. `passes` runs a volume
 * event's passes, `running` counts the tasks spawned since the fixture was built, and `requests`
 * counts what the simulated servers logged for a path.
 */
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "sim/cloud_content.h"
#include "support/cloud_fixture.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "updater/detectors/drovo_detector.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/cloud_auth_updater.h"
#include "updater/updaters/cloud_collection_updater.h"
#include "updater/updaters/cloud_flight_updater.h"
#include "updater/updaters/cloud_maps_updater.h"
#include "updater/updaters/cloud_notam_updater.h"
#include "updater/updaters/cloud_weather_updater.h"

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;

namespace {

// The cloud updaters of the start-up on a device manager whose passes the test
// drives: what waits for a device's sign-in, and what that wait costs.
class SignInWaitsTest : public testing_support::CloudFixture {
protected:
    // The updaters are registered in the order of the list, and every one is handed the same cloud
    // object.
    SignInWaitsTest() {
        manager.detectors = {std::make_shared<DrovoDetector>()};
        for (const auto& updater : std::initializer_list<std::shared_ptr<Updater>>{
                 std::make_shared<CloudAuthUpdater>(*cloud), std::make_shared<CloudFlightUpdater>(*cloud),
                 std::make_shared<CloudCollectionUpdater>(*cloud), std::make_shared<CloudMapsUpdater>(*cloud),
                 std::make_shared<CloudWeatherUpdater>(*cloud), std::make_shared<CloudNotamUpdater>(*cloud)})
            manager.registerUpdater(updater);
    }

    // A volume event's passes over the volumes: the first now, each later one 2
    // seconds on, each once its analyses are down to the five that wait.
    bool passes(const QStringList& volumes, int count) {
        // The second argument asks for count - 1 passes after the first one. With count 16,
        // fifteen later passes follow, and the loop below releases each of them with a 2-second
        // clock advance.
        manager.refresh(volumes, count - 1);
        for (int pass = 1; pass < count; ++pass) {
            // A timeout returns false, so the caller's ASSERT fails rather than moving the clock
            // while analyses are still under way.
            if (!pumpUntil([&] { return running() <= 5; }))
                return false;
            clock.advance(2s);
        }
        // The last pass must settle too; otherwise the caller would read running() while that
        // pass's analyses are still going.
        return pumpUntil([&] { return running() <= 5; });
    }
    int running() const { return toolkit::spawnedTasks() - before_; }
    std::size_t requests(const std::string& server, const std::string& path) {
        // The log is asked for the entries of one server and path, so a path repeated by several
        // passes shows up here as several requests.
        return servers.state().log().of(server, path).size();
    }

    testing_support::ManualClock clock;
    DeviceManager manager;

private:
    // Members are built in declaration order: after the base fixture, clock and manager, and
    // before the constructor body. Tasks spawned by the constructor's registerUpdater calls are
    // therefore counted by running().
    int before_ = toolkit::spawnedTasks();
};

TEST_F(SignInWaitsTest, PassesJoinTheOneWaitPerUpdaterWhichEndsWhenTheDeviceLeaves) {
    // The volume has no key, so the device cannot sign in. Sixteen passes must still leave only
    // the five waits and no extra tasks.
    ASSERT_TRUE(passes({volumes.withoutKey(DeviceType::drovo)->rootPath}, 16));
    // A weak_ptr does not keep the device alive, so expired() below shows that none of the ended
    // waits still holds it.
    std::weak_ptr<Device> device = manager.devices.value()->at(0);
    // One for each of the five updaters that wait for the sign-in.
    EXPECT_EQ(running(), 5);

    // An empty volume list drops the device. The 1-second advance lets timed work run so that the
    // waits can see it is gone.
    manager.refresh(QStringList{});
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return running() == 0; }));
    EXPECT_TRUE(device.expired());
    // No log line carries the 💥 marker while the waits end.
    EXPECT_FALSE(log.lines.join('\n').contains(QStringLiteral("💥")));
}

TEST_F(SignInWaitsTest, ADeviceSigningInAfterItsPassesIsAnalysedOncePerUpdater) {
    const auto unpaired = volumes.unpaired(DeviceType::drovo);
    // Eight passes over the unpaired volume end with the five sign-in waits still pending.
    ASSERT_TRUE(passes({unpaired->rootPath}, 8));
    EXPECT_EQ(running(), 5);

    // The device is paired in the simulated cloud first, so the login below can succeed.
    servers.state().cloud().update([&](sim::CloudContent& content) {
        content.devices.push_back(sim::CloudDevice::paired(testing_support::CloudVolumes::key(*unpaired),
                                                           testing_support::CloudVolumes::defaultAccount));
    });
    const std::shared_ptr<Device> device = manager.devices.value()->at(0);
    ASSERT_TRUE(await(cloud->login(device)));
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return running() == 0; }));

    // Each count is 1 although there were eight passes, so the passes share one wait per updater
    // rather than each starting an analysis.
    EXPECT_EQ(log.lines.count(QStringLiteral("🔄 Found 2 flights to upload")), 1);
    EXPECT_EQ(log.lines.filter(QStringLiteral("🔄 Found 3 collections to download")).size(), 1);
    EXPECT_EQ(log.lines.filter(QStringLiteral("maps to download")).size(), 2);  // the maps and the weather maps
    EXPECT_EQ(log.lines.filter(QStringLiteral("notam data to download")).size(), 1);
    // Each server path was asked once, which agrees with the single analysis per updater seen in
    // the log.
    EXPECT_EQ(requests("assets", "/v1/accounts/1001/assets"), 1u);
    EXPECT_EQ(requests("maps", "/v1/catalogues/maps"), 1u);
    EXPECT_EQ(requests("maps", "/v1/catalogues/weather"), 1u);
    EXPECT_EQ(requests("notam", "/gpsaerodataapi.asp"), 1u);
}

}  // namespace
