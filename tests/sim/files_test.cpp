#include <gtest/gtest.h>

#include <fstream>

#include "sim/maker_paths.h"
#include "support/simulator_test.h"

using quenmar::sim::MakerContent;
using quenmar::sim::MakerPaths;

TEST_F(SimulatorTest, FilesAnswerHeadAndByteRanges) {
    const std::string file = url("download", MakerPaths::tavriInstaller);
    const HttpResult whole = http.get(file);
    ASSERT_EQ(whole.status, 200);
    ASSERT_EQ(whole.body.size(), 40000u);
    EXPECT_EQ(whole.header("content-length"), "40000");
    EXPECT_EQ(whole.header("accept-ranges"), "bytes");

    const HttpResult head = http.head(file);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), "40000");
    EXPECT_TRUE(head.body.empty());

    struct Case {
        const char* range;
        long status;
        const char* contentRange;  // nullptr: no Content-Range header
        std::size_t first;
        std::size_t length;
    };
    const Case cases[] = {
        {"bytes=0-99", 206, "bytes 0-99/40000", 0, 100},
        {"bytes=8192-16383", 206, "bytes 8192-16383/40000", 8192, 8192},
        {"bytes=39990-", 206, "bytes 39990-39999/40000", 39990, 10},
        {"bytes=39990-99999", 206, "bytes 39990-39999/40000", 39990, 10},  // last position clamped
        {"bytes=-100", 206, "bytes 39900-39999/40000", 39900, 100},
        {"bytes=40000-", 416, "bytes */40000", 0, 0},
        {"bytes=50000-50010", 416, "bytes */40000", 0, 0},
        {"bytes=0-1,5-6", 200, nullptr, 0, 40000},  // several ranges: the whole file
        {"bytes=abc", 400, nullptr, 0, 0},
        {"bytes=9-2", 400, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        const HttpResult part = http.get(file, {std::string("Range: ") + c.range});
        ASSERT_EQ(part.code, CURLE_OK);
        EXPECT_EQ(part.status, c.status);
        if (c.contentRange)
            EXPECT_EQ(part.header("content-range"), c.contentRange);
        else
            EXPECT_FALSE(part.hasHeader("content-range"));
        if (c.status == 206 || c.status == 200) {
            EXPECT_EQ(part.body, whole.body.substr(c.first, c.length));
            EXPECT_EQ(part.header("content-length"), std::to_string(c.length));
        }
        if (c.status == 416) {
            EXPECT_TRUE(part.body.empty());
            EXPECT_EQ(part.header("content-length"), "0");
        }
    }
}

TEST_F(SimulatorTest, PublishedFilesHaveTheirSeededSizesAndBytes) {
    for (const auto& [path, seeded] : MakerContent::defaults().downloads) {
        SCOPED_TRACE(path);
        const HttpResult head = http.head(url("download", path));
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.header("content-length"), std::to_string(seeded.size));
        EXPECT_GE(seeded.size, 8192u);
    }
    const HttpResult before = http.get(url("download", MakerPaths::drovoFirmware));
    EXPECT_EQ(http.get(url("download", MakerPaths::drovoFirmware)).body, before.body);  // deterministic

    sim.state().updateContent([](MakerContent& content) {
        content.downloads[std::string(MakerPaths::drovoFirmware)].size = 9000;
        content.downloads["/drovo/beta.zfw"].bytes = "beta firmware";
    });
    const HttpResult resized = http.get(url("download", MakerPaths::drovoFirmware));
    EXPECT_EQ(resized.body.size(), 9000u);
    EXPECT_EQ(resized.body, before.body.substr(0, 9000));
    EXPECT_EQ(http.get(url("download", "/drovo/beta.zfw")).body, "beta firmware");
    EXPECT_EQ(http.get(url("download", "/drovo/missing.zfw")).status, 404);
}

TEST_F(SimulatorTest, FileOnDiskIsServedByRangeWithoutReadingItWhole) {
    // 1 GiB, sparse but for its last 16 bytes.
    constexpr std::uint64_t size = std::uint64_t(1) << 30;
    const std::string tail = "the last sixteen";
    const auto path = folder.path() / "large.map";
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(std::streamoff(size - tail.size()));
        out << tail;
    }
    ASSERT_EQ(std::filesystem::file_size(path), size);
    sim.state().updateContent([&](MakerContent& content) { content.downloads["/maps/large.map"].path = path; });
    const std::string file = url("download", "/maps/large.map");

    const HttpResult end = http.get(file, {"Range: bytes=" + std::to_string(size - 16) + "-"});
    EXPECT_EQ(end.status, 206);
    EXPECT_EQ(end.body, tail);
    EXPECT_EQ(end.header("content-length"), "16");
    EXPECT_EQ(end.header("content-range"), "bytes 1073741808-1073741823/1073741824");

    const HttpResult middle = http.get(file, {"Range: bytes=536870912-536871935"});
    EXPECT_EQ(middle.status, 206);
    EXPECT_EQ(middle.body, std::string(1024, '\0'));
    EXPECT_EQ(http.head(file).header("content-length"), "1073741824");
    EXPECT_EQ(http.get(file, {"Range: bytes=1073741824-"}).status, 416);
}
