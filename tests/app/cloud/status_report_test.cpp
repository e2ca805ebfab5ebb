#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "cloud/cloud.h"
#include "devices/volume_files.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/pump.h"
#include "updater/devices/device.h"
#include "utils/server_config.h"

using nlohmann::ordered_json;
using quenmar::Cloud;
using quenmar::CloudServerConfig;
using quenmar::CloudStatus;
using testing_support::await;
using testing_support::LoopbackServer;

namespace {

// A status server that answers every report with the given status.
class StatusServer {
public:
    explicit StatusServer(int status = 200) {
        server.post("/api/devices", [status](const auto&, httplib::Response& response) { response.status = status; });
        server.start();
        auto servers = quenmar::ServerConfig::builtIn();
        servers.cloudStatusUrl = server.url();
        config.emplace(QStringLiteral("test"), servers);
        cloud.emplace(*config);
    }
    LoopbackServer server;
    std::optional<CloudServerConfig> config;
    std::optional<Cloud> cloud;
};

// A device whose volume carries the given cloud key, or none.
class Volume {
public:
    explicit Volume(const std::optional<QByteArray>& key) {
        if (key)
            volume_files::write(dir_.path(), ".kivara/device_key.txt", *key + "\n");
        device_ = quenmar::Device::create(quenmar::DeviceType::tavriB, dir_.path(), QStringLiteral("123"));
    }
    const quenmar::Device& device() const { return *device_; }

private:
    QTemporaryDir dir_;
    std::shared_ptr<quenmar::Device> device_;
};

TEST(StatusReport, SendsTheMembersInOrderAsText) {
    StatusServer status;
    const Volume volume("dev-1");
    const auto& device = volume.device();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    await(status.cloud->sendStatusUpdate(CloudStatus::updatingFirmware, device, 46));
    await(status.cloud->sendStatusUpdate(CloudStatus::loggedIn, device, std::nullopt));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const auto requests = status.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "text/plain; charset=utf-8");
    EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);
    const auto first = ordered_json::parse(requests[0].body);
    std::vector<std::string> members;
    for (const auto& item : first.items())
        members.push_back(item.key());
    EXPECT_EQ(members, (std::vector<std::string>{"id", "statusId", "statusValue", "lastUpdate"}));
    EXPECT_EQ(first["id"], "dev-1");
    EXPECT_EQ(first["statusId"], "UPDATING_FIRMWARE");
    EXPECT_EQ(first["statusValue"], 46);
    EXPECT_GE(first["lastUpdate"].get<qint64>(), before);
    EXPECT_LE(first["lastUpdate"].get<qint64>(), after);
    const auto second = ordered_json::parse(requests[1].body);
    EXPECT_EQ(second["statusId"], "LOGGED_IN");
    EXPECT_TRUE(second["statusValue"].is_null());
}

TEST(StatusReport, DeviceWithoutKeySendsNothing) {
    StatusServer status;
    await(status.cloud->sendStatusUpdate(CloudStatus::paired, Volume(std::nullopt).device(), 1));
    EXPECT_TRUE(status.server.requests().empty());
}

TEST(StatusReport, OnlyAFailureStatusIsLogged) {
    for (const int code : {200, 404}) {
        SCOPED_TRACE(code);
        StatusServer status(code);
        testing_support::LogCapture log;
        await(status.cloud->sendStatusUpdate(CloudStatus::downloadingMaps, Volume("k9").device(), 5));
        if (code == 200)
            EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(u'\n').toStdString();
        else
            EXPECT_EQ(log.lines, QStringList{QStringLiteral("☁️ Status update (DOWNLOADING_MAPS) sent for k9 with response 404")});
    }
}

TEST(StatusReport, NoConnectionRaises) {
    auto servers = quenmar::ServerConfig::builtIn();
    {
        LoopbackServer closed;  // a port that nobody listens on any more
        closed.start();
        servers.cloudStatusUrl = closed.url();
    }
    const CloudServerConfig config(QStringLiteral("test"), servers);
    Cloud cloud(config);
    EXPECT_THROW(await(cloud.sendStatusUpdate(CloudStatus::paired, Volume("k").device(), 1)), toolkit::Error);
}

}  // namespace
