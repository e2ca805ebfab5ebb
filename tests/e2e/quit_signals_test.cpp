#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QStringList>
#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "runner_on_display.h"
#include "sim/device_identity.h"
#include "sim/fault.h"

namespace {

using namespace std::chrono_literals;

struct QuitSignal {
    int number;
    const char* name;
};

void PrintTo(const QuitSignal& signal, std::ostream* out) { *out << signal.name; }

// Asked to end by a signal while flights go up, the program ends as the menu's quit
// does: at once, with code 0, and with every flight the cloud took in Hist.json, also
// those its record held only in memory.
class QuitSignalOnDisplay : public e2e::RunnerOnDisplay, public testing::WithParamInterface<QuitSignal> {};

TEST_P(QuitSignalOnDisplay, EndsTheProgramDuringUploadsWithEveryAcceptedFlightRecorded) {
    startAccessibility();
    const std::string key = quenmar::sim::DeviceIdentity::keyFor("tavriB", 123);
    std::uint64_t account = 0;
    simulator().state().cloud().update([&](quenmar::sim::CloudContent& content) {
        account = content.accounts.front().id;
        content.devices.push_back(quenmar::sim::CloudDevice::paired(key, account));
    });
    startRunner();
    quenmar::sim::VolumeOptions tavri;
    tavri.model = "tavriB";
    tavri.serial = 123;
    tavri.flights = 300;
    plug(tavri);
    ASSERT_TRUE(press(QStringLiteral("Flights/UPDATE")));
    quenmar::sim::State& state = simulator().state();
    ASSERT_TRUE(waitFor([&] { return state.cloud().uploads().size() >= 20; })) << logText().toStdString();
    // The next upload waits before the cloud takes it: the program sends it only once
    // it has the answers to all before it.
    state.faults().set("flights", "/v1/flights/upload", quenmar::sim::Fault::holdBefore());
    ASSERT_TRUE(waitFor([&] { return state.stalled() == 1; }));

    ASSERT_EQ(::kill(static_cast<pid_t>(runner_.processId()), GetParam().number), 0);
    ASSERT_TRUE(runnerEnded(5s));
    EXPECT_EQ(runner_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(runner_.exitCode(), 0);
    const auto history = nlohmann::json::parse(
        e2e::fileBytes(QDir(applicationData()).filePath(QStringLiteral("Hist.json"))).toStdString(), nullptr, false);
    const auto files = history.value(
        nlohmann::json::json_pointer("/accounts/" + std::to_string(account) + "/devices/" + key + "/files"),
        nlohmann::json::object());
    const auto uploads = state.cloud().uploads();
    EXPECT_LT(uploads.size(), 300u);
    QStringList missing;
    for (const auto& upload : uploads) {
        if (!files.contains(upload.filename))
            missing.append(QString::fromStdString(upload.filename));
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalOnDisplay,
                         testing::Values(QuitSignal{SIGTERM, "SIGTERM"}, QuitSignal{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
