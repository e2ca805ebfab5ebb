#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include "sim/fault.h"
#include "sim/flight_server.h"
#include "support/cloud_test.h"
#include "time_scale.h"

using quenmar::sim::CloudContent;
using quenmar::sim::CloudDevice;
using quenmar::sim::Fault;
using quenmar::sim::FlightServer;
using namespace std::chrono_literals;

namespace {

const std::string deviceKey = "qdk-flights";
const std::string flight = "AFRX\r\nHFDTE050621\r\nB1000004712345N01123456EA0123401234\r\n";

}  // namespace

class FlightsTest : public CloudTest {
protected:
    FlightsTest() {
        cloud().update([](CloudContent& content) { content.devices = {CloudDevice::paired(deviceKey, accountId)}; });
        token = tokenOf(deviceKey);
    }

    // The upload as the app sends it: the description, then the file.
    struct Upload {
        nlohmann::ordered_json data;
        std::string filename = "2021-06-05-XCS-001.igc";
        std::string bytes = flight;
        std::string uploadLength = std::to_string(flight.size());
    };
    Upload upload() const {
        return {{{"hash", FlightServer::hashOf(flight)},
                 {"size", flight.size()},
                 {"filename", "2021-06-05-XCS-001.igc"},
                 {"mine", true}}};
    }
    HttpResult send(const Upload& upload) {
        return http.postForm(url("flights", "/v1/flights/upload"),
                             {{"data", upload.data.dump(), ""}, {"file", upload.bytes, upload.filename}},
                             {"authorization: bearer " + token, "upload-length: " + upload.uploadLength});
    }

    std::string token;
};

TEST_F(FlightsTest, UploadIsRecordedAndADuplicateRefused) {
    EXPECT_EQ(FlightServer::hashOf(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");

    const HttpResult accepted = send(upload());
    ASSERT_EQ(accepted.status, 201) << accepted.body;
    EXPECT_EQ(json(accepted)["filename"], "2021-06-05-XCS-001.igc");
    const auto uploads = cloud().uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].account, accountId);
    EXPECT_EQ(uploads[0].deviceKey, deviceKey);
    EXPECT_EQ(uploads[0].filename, "2021-06-05-XCS-001.igc");
    EXPECT_EQ(uploads[0].bytes, flight);
    EXPECT_TRUE(uploads[0].mine);

    auto renamed = upload();  // the same flight under another name is still the same flight
    renamed.filename = "copy.igc";
    renamed.data["filename"] = "copy.igc";
    EXPECT_EQ(send(renamed).status, 409);
    EXPECT_EQ(cloud().uploads().size(), 1u);
}

// Held before its route, an upload is not accepted until the test lets it go on.
TEST_F(FlightsTest, AnUploadHeldBeforeItsRouteIsAcceptedOnlyOnceReleased) {
    sim.state().faults().set("flights", "/v1/flights/upload", Fault::holdBefore().once());
    auto held = std::async(std::launch::async, [this] { return send(upload()); });
    ASSERT_TRUE(test_time::pollUntil([&] { return sim.state().stalled() == 1; }));
    EXPECT_TRUE(cloud().uploads().empty());
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout);
    sim.state().releaseStalls();
    EXPECT_EQ(held.get().status, 201);
    EXPECT_EQ(cloud().uploads().size(), 1u);
    EXPECT_EQ(sim.state().stalled(), 0u);
}

TEST_F(FlightsTest, UploadsThatDoNotMatchTheirDescriptionAreRefused) {
    struct Case {
        const char* what;
        std::function<void(Upload&)> change;
    };
    const Case cases[] = {
        {"hash with padding", [](Upload& u) { u.data["hash"] = FlightServer::hashOf(flight) + "="; }},
        {"hash of other bytes", [](Upload& u) { u.data["hash"] = FlightServer::hashOf("other"); }},
        {"size", [](Upload& u) { u.data["size"] = flight.size() + 1; }},
        {"size as text", [](Upload& u) { u.data["size"] = std::to_string(flight.size()); }},
        {"upload-length", [](Upload& u) { u.uploadLength = "1"; }},
        {"filename", [](Upload& u) { u.data["filename"] = "other.igc"; }},
        {"no mine", [](Upload& u) { u.data.erase("mine"); }},
        {"data not an object", [](Upload& u) { u.data = "{"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Upload changed = upload();
        c.change(changed);
        EXPECT_EQ(send(changed).status, 400);
    }
    EXPECT_EQ(http.postForm(url("flights", "/v1/flights/upload"), {{"data", upload().data.dump(), ""}},
                            {"authorization: bearer " + token, "upload-length: 0"})
                  .status,
              400);  // no file part
    token = "kvt_unknown";
    EXPECT_EQ(send(upload()).status, 401);
    EXPECT_TRUE(cloud().uploads().empty());
}
