/*
 * Checks the device status reports that Cloud::sendStatusUpdate sends to the simulated status
 * service: the JSON members and their order, the request headers, which results are logged, and
 * that an unreachable or silent server raises an error. Each test gets its own simulated servers
 * and a Cloud built from their addresses. Tests that need other addresses build a second Cloud
 * from a modified copy of the server config.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTcpServer>

#include "cloud/cloud.h"
#include "sim/fault.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/pump.h"
#include "support/simulated_servers.h"

using quenmar::Cloud;
using quenmar::CloudServerConfig;
using quenmar::CloudStatus;
using quenmar::ordered_json;
using testing_support::await;

namespace {

class StatusReport : public ::testing::Test {
protected:
    testing_support::SimulatedServers servers;
    const CloudServerConfig config{QStringLiteral("test"), servers.config()};
    Cloud cloud{config};

    // Returns every request the status server logged on /api/devices, in the log's order.
    std::vector<quenmar::sim::RecordedRequest> received() { return servers.state().log().of("status", "/api/devices"); }
};

TEST_F(StatusReport, ArrivesWithItsMembersInOrderAsText) {
    // These timestamps bracket both sends, so each report's lastUpdate must fall between them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    await(cloud.sendStatusUpdate(CloudStatus::updatingFirmware, QStringLiteral("dev-1"), 46));
    await(cloud.sendStatusUpdate(CloudStatus::loggedIn, QStringLiteral("dev-1"), std::nullopt));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const auto reports = servers.state().statusReports();
    ASSERT_EQ(reports.size(), 2u);
    std::vector<std::string> members;
    for (const auto& item : reports[0].items())
        members.push_back(item.key());
    EXPECT_EQ(members, (std::vector<std::string>{"id", "statusId", "statusValue", "lastUpdate"}));
    EXPECT_EQ(reports[0]["id"], "dev-1");
    EXPECT_EQ(reports[0]["statusId"], "UPDATING_FIRMWARE");
    EXPECT_EQ(reports[0]["statusValue"], 46);
    EXPECT_GE(reports[0]["lastUpdate"].get<qint64>(), before);
    EXPECT_LE(reports[0]["lastUpdate"].get<qint64>(), after);
    EXPECT_EQ(reports[1]["statusId"], "LOGGED_IN");
    // A missing value is sent as JSON null rather than left out.
    EXPECT_TRUE(reports[1]["statusValue"].is_null());

    const auto requests = received();
    ASSERT_EQ(requests.size(), 2u);
    // The report is sent as plain UTF-8 text with no Authorization header, even though its body is
    // JSON.
    EXPECT_EQ(requests[0].header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
}

TEST_F(StatusReport, OnlyAFailureStatusIsLogged) {
    testing_support::LogCapture log;
    await(cloud.sendStatusUpdate(CloudStatus::downloadingMaps, QStringLiteral("k9"), 5));
    // A successful report logs nothing; if any lines do appear, they are printed with the failure.
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(u'\n').toStdString();

    servers.state().faults().set("status", "/api/devices", quenmar::sim::Fault::status(404));
    await(cloud.sendStatusUpdate(CloudStatus::downloadingMaps, QStringLiteral("k9"), 5));
    EXPECT_EQ(log.lines,
              QStringList{QStringLiteral("☁️ Status update (DOWNLOADING_MAPS) sent for k9 with response 404")});
}

TEST_F(StatusReport, NoConnectionRaises) {
    auto unreachable = servers.config();
    {
        testing_support::LoopbackServer closed;  // a port that nobody listens on any more
        closed.start();
        // The URL is copied before the server goes out of scope at the end of the block.
        unreachable.cloudStatusUrl = closed.url();
    }
    const CloudServerConfig config(QStringLiteral("test"), unreachable);
    Cloud offline(config);
    EXPECT_THROW(await(offline.sendStatusUpdate(CloudStatus::paired, QStringLiteral("k"), 1)), toolkit::Error);
}

TEST_F(StatusReport, ASilentServerFailsTheReportWithinTheStallTime) {
    QTcpServer silent;  // accepts the connection, never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto addresses = servers.config();
    addresses.cloudStatusUrl = QStringLiteral("http://127.0.0.1:%1/api/devices").arg(silent.serverPort());
    const CloudServerConfig config(QStringLiteral("test"), addresses);
    Cloud stalled(config);
    // Only the stall time is set, at 300 ms. The silent server never answers, so the send fails
    // with TransferError.
    stalled.limits = {std::chrono::milliseconds(300), std::nullopt, std::nullopt};
    EXPECT_THROW(await(stalled.sendStatusUpdate(CloudStatus::paired, QStringLiteral("k"), 1)), quenmar::TransferError);
}

}  // namespace
