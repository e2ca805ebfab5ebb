#include <gtest/gtest.h>

#include "support/cloud_test.h"

using quenmar::sim::CloudContent;
using quenmar::sim::RemoteFile;

class NotamTest : public CloudTest {
protected:
    NotamTest() {
        cloud().update([](CloudContent& content) {
            content.notamUsers = {
                {"ada.glider", "104233", "proceed", "2021-06-06T00:00:00Z", RemoteFile{12000, 0, std::nullopt}},
                {"bob", "7", "wait", "", RemoteFile{}},
            };
        });
    }

    HttpResult descriptor(const std::string& query, const std::vector<std::string>& headers) {
        return http.get(url("notam", "/gpsaerodataapi.asp?" + query), headers);
    }
    std::string key() { return "PFMSKey: " + credentials().notamKey; }
};

TEST_F(NotamTest, DescriptorOfAKnownUserLeadsToTheNotamFile) {
    const HttpResult answer = descriptor("u=ada.glider&c=DO", {key()});
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto notam = json(answer);
    EXPECT_EQ(notam["userid"], "104233");
    EXPECT_EQ(notam["download"], "proceed");
    EXPECT_EQ(notam["expires"], "2021-06-06T00:00:00Z");
    const std::string file = notam["URL"];
    EXPECT_TRUE(file.starts_with(sim.url("notam")) && file.ends_with(".cub")) << file;
    const HttpResult data = http.get(file);
    EXPECT_EQ(data.status, 200);
    EXPECT_EQ(data.body.size(), 12000u);
    EXPECT_EQ(data.header("content-length"), "12000");

    EXPECT_EQ(json(descriptor("u=bob&c=DO", {key()}))["download"], "wait");
    EXPECT_FALSE(json(descriptor("u=bob&c=DO", {key()}))["expires"].get<std::string>().empty());
}

TEST_F(NotamTest, DescriptorNeedsTheRightKeyAUserAndTheQuery) {
    struct Case {
        const char* what;
        std::string query;
        std::vector<std::string> headers;
        long status;
    };
    const Case cases[] = {
        {"right key", "u=ada.glider&c=DO", {key()}, 200},
        {"no key", "u=ada.glider&c=DO", {}, 403},
        {"wrong key", "u=ada.glider&c=DO", {"PFMSKey: " + credentials().notamKey + "x"}, 403},
        {"unknown user", "u=nobody&c=DO", {key()}, 404},
        {"no command", "u=ada.glider", {key()}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(descriptor(c.query, c.headers).status, c.status);
    }
}
