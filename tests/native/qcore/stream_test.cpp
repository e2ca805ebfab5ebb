/*
 * Exercises four stream classes: a file reader and a file writer over a temporary folder, a
 * wrapper around std streams, a growing memory stream, and a stream over a caller's fixed block.
 * Each is read, written and sought, and the StreamResult is checked at the end of data, on null
 * buffers, on unknown seek origins, after Close and on a full target. CopyToStream is then run
 * between them. The helpers make letter-patterned bytes and read content back through
 * ContentFromStream or plain file streams. A last test covers qfilesys::Path.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qcore/stream_file_r.h"
#include "qcore/stream_file_w.h"
#include "qcore/stream_memory.h"
#include "qcore/stream_ptr_memory.h"
#include "qcore/stream_std.h"
#include "temp_dir.h"

using namespace qcore;

namespace {

// Letters A to Z repeat, so a byte's letter gives its offset modulo 26; numbered(24) ends with
// UVWX at offsets 20 to 23.
std::string numbered(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks for all content (-1) with the last flag false and reads data and size. Called with true, as
// at the 5-byte limit below, the bytes are read from buffer instead.
std::string contentOf(StreamBase& stream, bool fromStart) {
    StreamContent content;
    stream.ContentFromStream(content, fromStart, -1, false);
    return {reinterpret_cast<const char*>(content.data), static_cast<std::size_t>(content.size)};
}

}  // namespace

TEST(StreamFile, ReadsToTheEndThenReportsEnd) {
    TempDir dir;
    writeFile(dir.file("f"), numbered(24));
    StreamFileR in;
    ASSERT_TRUE(in.LocalOpen(dir.file("f").c_str()));
    EXPECT_EQ(in.GetFilePath(), dir.file("f"));
    EXPECT_EQ(in.GetCaps(), 1);
    EXPECT_EQ(in.StreamSize(), 24);

    // Four back from the end of 24 bytes is offset 20, so a 10-byte read returns only the 4 bytes
    // left, and the next read gives STREAM_END with done 0.
    ASSERT_EQ(in.Seek(-4, SEEK_FROM_END, nullptr), STREAM_OK);
    char buf[10];
    std::int64_t done = -1;
    EXPECT_EQ(in.Read(buf, 10, &done), STREAM_OK);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(std::string(buf, 4), "UVWX");
    EXPECT_EQ(in.Read(buf, 10, &done), STREAM_END);
    EXPECT_EQ(done, 0);
    // The failed read left the stream usable.
    EXPECT_EQ(in.MoveToStart(), STREAM_OK);
    EXPECT_EQ(in.Read(buf, 2, &done), STREAM_OK);
    EXPECT_EQ(std::string(buf, 2), "AB");
    EXPECT_EQ(in.StreamSize(), 24);
    EXPECT_EQ(in.CurrentPos(), 2);

    in.Close();
    EXPECT_FALSE(in.IsOpen());
    EXPECT_TRUE(in.GetFilePath().empty());
}

TEST(StreamFile, MissingFileAndEmptyPath) {
    TempDir dir;
    char buf[4];
    std::int64_t done = 0;

    StreamFileR missing;
    EXPECT_FALSE(missing.LocalOpen(dir.file("absent").c_str()));
    EXPECT_EQ(missing.Read(buf, 4, &done), STREAM_FAILED);

    StreamFileR empty;
    EXPECT_FALSE(empty.LocalOpen(""));
    // A missing file gives STREAM_FAILED on reads, but an empty or null path gives STREAM_INVALID.
    EXPECT_EQ(empty.Read(buf, 4, &done), STREAM_INVALID);
    StreamFileW emptyW;
    EXPECT_FALSE(emptyW.LocalOpen(nullptr, true));
    EXPECT_EQ(emptyW.Write("x", 1, &done), STREAM_INVALID);

    StreamFileW inMissingFolder;
    EXPECT_FALSE(inMissingFolder.LocalOpen(dir.file("no/such/file").c_str(), true));
}

TEST(StreamFile, WriterReplacesContentWhateverTheTruncateFlag) {
    TempDir dir;
    for (bool truncate : {true, false}) {
        SCOPED_TRACE(truncate);
        // The 24-byte old text must be gone after 3 bytes are written, not just overwritten at its
        // start.
        writeFile(dir.file("w"), "old content that is long");
        {
            StreamFileW out;
            ASSERT_TRUE(out.LocalOpen(dir.file("w").c_str(), truncate));
            std::int64_t done = 0;
            EXPECT_EQ(out.Write("new", 3, &done), STREAM_OK);
            EXPECT_EQ(done, 3);
            EXPECT_EQ(out.CurrentPos(), 3);
            EXPECT_EQ(out.Flush(), STREAM_OK);
        }
        EXPECT_EQ(readFile(dir.file("w")), "new");
    }
}

TEST(StreamFile, ContentFromCurrentPositionKeepsThePosition) {
    TempDir dir;
    const std::string bytes = numbered(40);
    writeFile(dir.file("f"), bytes);
    StreamFileR in;
    ASSERT_TRUE(in.LocalOpen(dir.file("f").c_str()));
    ASSERT_EQ(in.Seek(20, SEEK_FROM_START, nullptr), STREAM_OK);
    // From offset 20 of 40 bytes the content is the last 20, and the position is 20 again after
    // each call.
    EXPECT_EQ(contentOf(in, false), bytes.substr(20));
    EXPECT_EQ(in.CurrentPos(), 20);
    EXPECT_EQ(contentOf(in, true), bytes);
    EXPECT_EQ(in.CurrentPos(), 20);

    StreamContent limited;
    in.ContentFromStream(limited, true, 5, true);
    EXPECT_EQ(limited.buffer, bytes.substr(0, 5));
}

TEST(StreamStd, SharedPositionFollowsBothWays) {
    std::stringstream both("0123456789");
    // With false as the third argument, reads and writes share one position: reading 3 moves tellp
    // to 3, and writing "ab" replaces offsets 3 and 4, leaving tellg at 5.
    StreamStd stream(&both, &both, false);
    EXPECT_TRUE(stream.IsOpen());
    char buf[3];
    std::int64_t done = 0;
    ASSERT_EQ(stream.Read(buf, 3, &done), STREAM_OK);
    EXPECT_EQ(both.tellp(), 3);
    ASSERT_EQ(stream.Write("ab", 2, &done), STREAM_OK);
    EXPECT_EQ(both.tellg(), 5);
    EXPECT_EQ(both.str(), "012ab56789");

    std::int64_t position = 0;
    // Unknown origin 3 gives STREAM_INVALID and sets position to -1. A negative target gives
    // STREAM_FAILED here but STREAM_INVALID in StreamMemory.
    EXPECT_EQ(stream.Seek(0, 3, &position), STREAM_INVALID);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(stream.Seek(-1, SEEK_FROM_START, &position), STREAM_FAILED);
    EXPECT_EQ(stream.Seek(7, SEEK_FROM_START, &position), STREAM_OK);
    EXPECT_EQ(position, 7);

    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.Read(buf, 1, &done), STREAM_INVALID);
    EXPECT_EQ(stream.Flush(), STREAM_INVALID);
}

TEST(StreamStd, IndependentPositionsWithInputOnlyStillSeek) {
    std::istringstream in("0123456789");
    StreamStd stream(&in, nullptr, true);
    std::int64_t position = -1;
    EXPECT_EQ(stream.Seek(6, SEEK_FROM_START, &position), STREAM_OK);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(stream.StreamSize(), 10);
    // StreamSize gave 10 and still left the position at 6.
    EXPECT_EQ(contentOf(stream, false), "6789");
}

TEST(StreamStd, StreamThatThrowsGivesFailure) {
    std::istringstream in("abc");
    in.exceptions(std::ios::failbit | std::ios::eofbit);
    StreamStd stream(&in, nullptr, false);
    char buf[8];
    std::int64_t done = 0;
    // The read that reaches the end throws inside the std stream, yet the 3 bytes read come back
    // with STREAM_OK.
    EXPECT_EQ(stream.Read(buf, 8, &done), STREAM_OK);  // got 3 bytes
    EXPECT_EQ(done, 3);
    EXPECT_NE(stream.Read(buf, 8, &done), STREAM_OK);
    EXPECT_EQ(done, 0);
}

TEST(StreamMemory, SeekPastEndThenWriteFillsTheGapWithZeros) {
    StreamMemory mem(4, 1.5f);
    EXPECT_EQ(mem.GetCaps(), 0);
    ASSERT_EQ(mem.Write("0123456789", 10, nullptr), STREAM_OK);
    // Seeking to 100 past 10 bytes is allowed and counts as end of stream. Writing there makes the
    // size 101, with offsets 10 to 99 zero.
    ASSERT_EQ(mem.Seek(100, SEEK_FROM_START, nullptr), STREAM_OK);
    EXPECT_TRUE(mem.IsEOF());
    std::int64_t done = 0;
    ASSERT_EQ(mem.Write("!", 1, &done), STREAM_OK);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(mem.StreamSize(), 101);
    std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    ASSERT_TRUE(mem.Ptr(data, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 10), "0123456789");
    for (int i = 10; i < 100; ++i)
        ASSERT_EQ(data[i], 0) << i;
    EXPECT_EQ(data[100], '!');
}

TEST(StreamMemory, SeekRejectsNegativeTargetAndUnknownOrigin) {
    struct Case {
        std::int64_t offset;
        std::uint8_t origin;
        StreamResult result;
        std::int64_t position;
    };
    // Each case starts at position 4 after writing abcd. A target below 0 or origin 3 fails and
    // leaves the position at 4; 3 from current reaches 7, past the end.
    const Case cases[] = {
        {-1, SEEK_FROM_START, STREAM_INVALID, 4}, {0, 3, STREAM_INVALID, 4},
        {-5, SEEK_FROM_END, STREAM_INVALID, 4},   {-4, SEEK_FROM_END, STREAM_OK, 0},
        {3, SEEK_FROM_CURRENT, STREAM_OK, 7},     {-2, SEEK_FROM_END, STREAM_OK, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << int(c.origin));
        StreamMemory mem;
        ASSERT_EQ(mem.Write("abcd", 4, nullptr), STREAM_OK);
        EXPECT_EQ(mem.Seek(c.offset, c.origin, nullptr), c.result);
        EXPECT_EQ(mem.CurrentPos(), c.position);
    }
}

TEST(StreamMemory, ReadAndWriteResults) {
    StreamMemory mem;
    std::int64_t done = 7;
    char buf[8];
    EXPECT_EQ(mem.Read(nullptr, 1, &done), STREAM_INVALID);
    EXPECT_EQ(mem.Write(nullptr, 1, &done), STREAM_INVALID);
    // On an empty stream a read gives STREAM_END and resets done from 7 to 0.
    EXPECT_EQ(mem.Read(buf, 1, &done), STREAM_END);
    EXPECT_EQ(done, 0);
    ASSERT_EQ(mem.Write("hello", 5, nullptr), STREAM_OK);
    ASSERT_EQ(mem.MoveToStart(), STREAM_OK);
    EXPECT_EQ(mem.Read(buf, 0, &done), STREAM_OK);
    EXPECT_EQ(mem.Read(buf, 8, &done), STREAM_OK);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(mem.Read(buf, 8, &done), STREAM_END);

    mem.Close();
    EXPECT_FALSE(mem.IsOpen());
    EXPECT_TRUE(mem.IsEOF());
    // After Close the stream counts as at its end, so a write gives STREAM_END, and Reserve and
    // Ptr fail.
    EXPECT_EQ(mem.Write("x", 1, &done), STREAM_END);
    EXPECT_FALSE(mem.Reserve(10));
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    EXPECT_FALSE(mem.Ptr(true, data, size));
}

TEST(StreamMemory, TerminatedPtrAddsZeroAfterContent) {
    StreamMemory mem(3);
    ASSERT_EQ(mem.Write("abc", 3, nullptr), STREAM_OK);
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    // The zero is written after the 3 bytes and not counted in size; the later Reserve leaves the
    // content unchanged.
    ASSERT_TRUE(mem.Ptr(true, data, size));
    EXPECT_EQ(size, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "abc");
    EXPECT_TRUE(mem.Reserve(64));
    EXPECT_EQ(contentOf(mem, true), "abc");
}

TEST(StreamPtrMemory, WritesWithinTheCallersBlock) {
    std::uint8_t block[12] = {};
    // The block, 0 bytes in use and room for 12. From offset 8, five bytes exceed that room and
    // give STREAM_NO_ROOM, while four fill it exactly.
    StreamPtrMemory stream(block, 0, sizeof block);
    std::int64_t done = 9;
    ASSERT_EQ(stream.Seek(8, SEEK_FROM_START, nullptr), STREAM_OK);
    EXPECT_EQ(stream.Write("12345", 5, &done), STREAM_NO_ROOM);
    EXPECT_EQ(stream.Write("1234", 4, &done), STREAM_OK);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(stream.StreamSize(), 12);
    // No room is left for a terminator.
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    EXPECT_FALSE(stream.Ptr(true, data, size));
    EXPECT_TRUE(stream.Ptr(false, data, size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 12), std::string(8, '\0') + "1234");

    const std::uint8_t text[] = {'a', 'b', 'c'};
    StreamPtrMemory readOnly(text, sizeof text);
    done = 9;
    // A stream built over const bytes refuses writes with STREAM_FAILED and leaves done at 9.
    EXPECT_EQ(readOnly.Write("x", 1, &done), STREAM_FAILED);
    EXPECT_EQ(done, 9);
    EXPECT_EQ(contentOf(readOnly, true), "abc");

    readOnly.Close();
    EXPECT_FALSE(readOnly.IsOpen());
    EXPECT_FALSE(readOnly.Ptr(false, data, size));
}

TEST(StreamPtrMemory, TerminatedPtrUsesSpareCapacity) {
    std::uint8_t block[8] = {'x', 'y', 'z', 'Q', 'Q', 'Q', 'Q', 'Q'};
    StreamPtrMemory stream(block, 3, sizeof block);
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    // With 3 of 8 bytes in use, the terminator goes into block[3] over the first Q, and size stays
    // 3.
    ASSERT_TRUE(stream.Ptr(true, data, size));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(block[3], 0);
}

TEST(CopyToStream, CopiesFromMemoryAndFromFiles) {
    TempDir dir;
    const std::string bytes = numbered(40000);  // more than two chunks
    writeFile(dir.file("src"), bytes);

    StreamFileR file;
    ASSERT_TRUE(file.LocalOpen(dir.file("src").c_str()));
    StreamMemory mem;
    std::int64_t copied = -1;
    // A maximum of 0 copies nothing and still succeeds.
    EXPECT_TRUE(file.CopyToStream(&mem, true, 0, &copied));
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(mem.StreamSize(), 0);
    EXPECT_FALSE(file.CopyToStream(nullptr, true, -1, &copied));

    EXPECT_TRUE(file.CopyToStream(&mem, true, -1, &copied));
    EXPECT_EQ(copied, 40000);
    EXPECT_EQ(contentOf(mem, true), bytes);

    StreamMemory part;
    ASSERT_EQ(file.Seek(100, SEEK_FROM_START, nullptr), STREAM_OK);
    // With fromStart false the copy begins at offset 100, and 20000 caps the amount.
    EXPECT_TRUE(file.CopyToStream(&part, false, 20000, &copied));
    EXPECT_EQ(copied, 20000);
    EXPECT_EQ(contentOf(part, true), bytes.substr(100, 20000));

    // From memory: one write, and the source position moves past what was copied.
    ASSERT_EQ(mem.Seek(10, SEEK_FROM_START, nullptr), STREAM_OK);
    StreamFileW out;
    ASSERT_TRUE(out.LocalOpen(dir.file("dst").c_str(), true));
    EXPECT_TRUE(mem.CopyToStream(&out, false, 5, &copied));
    EXPECT_EQ(copied, 5);
    EXPECT_EQ(mem.CurrentPos(), 15);
    out.Close();
    EXPECT_EQ(readFile(dir.file("dst")), bytes.substr(10, 5));

    // A full target stops the copy and reports failure.
    std::uint8_t small[16];
    StreamPtrMemory full(small, 0, sizeof small);
    // Both a file source and a memory source fail once the 16-byte block is full.
    EXPECT_FALSE(file.CopyToStream(&full, true, -1, &copied));
    EXPECT_FALSE(mem.CopyToStream(&full, true, -1, &copied));
}

TEST(Path, KeepsUtf8TextUnchanged) {
    // The escaped bytes are UTF-8 and must come back byte for byte. Assigning a null pointer
    // leaves the path empty.
    const qfilesys::Path path("/Volumes/T\xC3\xA9st/TAVRI.nav");
    EXPECT_EQ(path.string(), "/Volumes/T\xC3\xA9st/TAVRI.nav");
    EXPECT_EQ(path.filename().string(), "TAVRI.nav");
    qfilesys::Path assigned;
    assigned = "a/b";
    EXPECT_EQ(std::distance(assigned.begin(), assigned.end()), 2);
    assigned = static_cast<const char*>(nullptr);
    EXPECT_TRUE(assigned.empty());
}
