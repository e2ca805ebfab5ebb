// The whole start-up against the maker's servers misbehaving in each way a hostile
// or broken server can: every fetch fails within its limit, the start-up goes on,
// and the volumes present at start or plugged meanwhile are identified.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "bridge/native_usb_detector.h"
#include "main.h"
#include "sim/maker_paths.h"
#include "sim/volume_maker.h"
#include "support/pump.h"
#include "support/services.h"
#include "support/simulated_servers.h"
#include "toolkit/error_zone.h"
#include "toolkit/simulated_platform.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/software_updater.h"
#include "updater/uri_store.h"
#include "utils/injector.h"
#include "utils/log.h"
#include "utils/network.h"

using namespace std::chrono_literals;
namespace sim = quenmar::sim;

namespace {

class HostileServers : public ::testing::Test {
protected:
    HostileServers() {
        auto platform = std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
        platform->supportPath = data.path();
        toolkit::Platform::setCurrent(platform);
        quenmar::setDefaultTransferLimits({.document = {300ms, 1500ms, 64 << 10},
                                           .file = {300ms, std::nullopt, 1 << 20},
                                           .upload = {300ms, std::nullopt, std::nullopt}});
        qputenv("QUENMAR_VOLUMES_DIR", QFile::encodeName(volumes.path()));
        quenmar::NativeUsbDetector::reset();
    }
    ~HostileServers() override {
        testing_support::releaseServices();
        qunsetenv("QUENMAR_VOLUMES_DIR");
        quenmar::setDefaultTransferLimits(quenmar::builtInTransferLimits());
        toolkit::Platform::setCurrent(nullptr);
    }

    // A Drovo volume made aside and moved in whole, as a mount appears.
    QString plug(const QString& name) {
        sim::VolumeOptions options;
        options.model = "drovo";
        options.serial = 4711;
        const QString made = staging.filePath(name);
        sim::VolumeMaker(*servers.state().content()).make(options, made.toStdString());
        const QString mounted = QDir(volumes.path()).filePath(name);
        EXPECT_TRUE(QDir().rename(made, mounted));
        return mounted;
    }
    bool listed(const QString& root) const {
        const auto& devices = *quenmar::Injector::get<quenmar::DeviceManager>().devices.value();
        return std::any_of(devices.begin(), devices.end(),
                           [&](const auto& device) { return device->rootPath == root; });
    }

    QTemporaryDir data;
    QTemporaryDir volumes;
    QTemporaryDir staging;
    testing_support::SimulatedServers servers;
};

TEST_F(HostileServers, NoAnswerHoldsTheStartUpOrHidesAVolume) {
    const QString atStart = plug(QStringLiteral("AT_START"));
    const struct {
        const char* name;
        std::optional<sim::Fault> fault;
    } cases[] = {
        {"silent after the head", sim::Fault::slowBody(30s, 1)},
        {"drip", sim::Fault::slowBody(100ms, 1)},
        {"cut body", sim::Fault::dropMidBody()},
        {"error status", sim::Fault::status(500)},
        {"too large", std::nullopt},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servers.state().faults().clearAll();
        if (c.fault) {
            servers.state().faults().set("download", "*", *c.fault);
            servers.state().faults().set("web", "*", *c.fault);
        } else {
            const std::string large(1 << 20, ' ');
            servers.state().setReply("download", std::string(sim::MakerPaths::uriStore), sim::Reply::text(large));
            servers.state().setReply("web", std::string(sim::MakerPaths::versionTable), sim::Reply::text(large));
        }
        testing_support::releaseServices();

        // The web addresses fall back to their built-in values.
        testing_support::await(quenmar::runDependencyInjection(), {.timeout = 30s});
        const auto& addresses = quenmar::Injector::get<quenmar::UriStore>();
        EXPECT_EQ(addresses.mailInfo, quenmar::ServerConfig::current().downloadUrl + "/bugreport/info.dart.dat");

        // What the main page starts: the version table fails (or waits to be asked
        // again, when no answer came), the volumes are identified. Only the software
        // updater stays: the cloud updaters' analyses wait for a sign-in without end
        // and would outlive the services.
        auto& manager = quenmar::Injector::get<quenmar::DeviceManager>();
        std::erase_if(manager.updaters, [](const auto& updater) {
            return updater.get() != &quenmar::Injector::get<quenmar::SoftwareUpdater>();
        });
        bool ended = false;
        toolkit::spawn([](quenmar::DeviceManager& started, bool& end) -> QCoro::Task<> {
            try {
                co_await started.init();
            } catch (const quenmar::TransferError&) {
            }
            end = true;
        }(manager, ended));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return ended && listed(atStart); }, {.timeout = 30s}));
        const QString meanwhile = plug(QStringLiteral("MEANWHILE_%1").arg(++run));
        EXPECT_TRUE(testing_support::pumpUntil([&] { return listed(atStart) && listed(meanwhile); }, {.timeout = 30s}));
        ASSERT_TRUE(QDir().rename(meanwhile, staging.filePath(QStringLiteral("unplugged_%1").arg(run))));
    }
}

}  // namespace
