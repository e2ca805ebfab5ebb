#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <iostream>
#include <string>

#include "runner_on_display.h"
#include "sim/device_identity.h"

namespace {

using namespace std::chrono_literals;

// A laptop that starts before its network: every server is out of reach at the
// start, with a paired Tavri B plugged in. Meanwhile the rows wait and the cloud
// panel waits too, never offering to pair a paired device; once the servers are
// back the program comes back to the truth by itself, without a restart or a re-plug.
class NetworkReturnOnDisplay : public e2e::RunnerOnDisplay {};

TEST_F(NetworkReturnOnDisplay, ServersBackAfterTheStartBringTheRowsAndTheCloudWithinHalfAMinute) {
    startAccessibility();
    const std::string key = quenmar::sim::DeviceIdentity::keyFor("tavriB", 123);
    simulator().state().cloud().update([&](quenmar::sim::CloudContent& content) {
        content.devices.push_back(quenmar::sim::CloudDevice::paired(key, content.accounts.front().id));
    });
    const QString news = QString::fromStdString(simulator().state().content()->news.front().title);
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    tavri.version = "8.04";
    tavri.flights = 3;
    plug(tavri);
    stopSimulator();
    startRunner();

    const QString pairing = QStringLiteral("PAIR YOUR DEVICE");
    bool offeredPairing = false;
    // Each look also asks whether the panel offers pairing, which it must never do.
    const auto shows = [&](const QString& path) {
        offeredPairing = offeredPairing || isShowing(pairing);
        return isShowing(path);
    };
    for (const char* shown : {"Tavri B", "Logging in ...", "Firmware/waiting for update"}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(waitFor([&] { return shows(QString::fromLatin1(shown)); })) << logText().toStdString();
    }
    // Out of reach for a while: the sign-in has been tried again at least once.
    ASSERT_TRUE(waitFor(
        [&] {
            return shows(QStringLiteral("Logging in ...")) &&
                   logText().contains(QStringLiteral("Analysis of auth for Tavri B could not reach its server")) &&
                   logText().contains(QStringLiteral("next try in 10 s"));
        },
        30s))
        << logText().toStdString();
    saveScreenshot(QStringLiteral("waiting"));

    startSimulatorAgain();
    QElapsedTimer sinceBack;
    sinceBack.start();
    for (const char* shown : {"Firmware/version 8.05 available", "Airspace/UPDATE", "Airports/UPDATE"}) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(waitFor([&] { return shows(QString::fromLatin1(shown)); }, 30s)) << logText().toStdString();
    }
    const auto rows = sinceBack.elapsed();
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("Flights/UPDATE")); }, 30s)) << logText().toStdString();
    const auto cloudRows = sinceBack.elapsed();
    EXPECT_TRUE(waitFor([&] { return isShowing(news); }, 30s));
    std::cout << "Back " << rows << " ms after the servers for the rows, " << cloudRows << " ms for the cloud rows"
              << std::endl;
    saveScreenshot(QStringLiteral("back"));

    EXPECT_FALSE(offeredPairing);
    const QString log = logText();
    EXPECT_FALSE(log.contains(QStringLiteral("☁️ Login failed")));
    EXPECT_FALSE(log.contains(QStringLiteral("💥"))) << log.toStdString();
}

}  // namespace
