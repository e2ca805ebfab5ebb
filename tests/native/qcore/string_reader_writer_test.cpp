/*
 * Tests StringWriter and StringReader over in-memory streams. A writer gets a format made of
 * encoding, mark and line-end flags. InitWrite then emits any mark, and each WriteNextLine writes
 * the text followed by a terminator. A reader calls InitRead to work out the format from the
 * bytes, then calls ReadNextLine until it returns false. The helpers below fill and rewind a
 * StreamMemory, read every line from it, or copy out its whole content. FailingStream and
 * fixed-size pointer streams drive the failure paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qcore/stream_memory.h"
#include "qcore/stream_ptr_memory.h"
#include "qcore/string_reader.h"
#include "qcore/string_writer.h"

using namespace qcore;

namespace {

// Shorthand for the combined line-end flag, which the tests OR into the formats they expect back.
constexpr std::uint32_t kCrLf = StringFormat::kLineEnds;

// Returns every byte the stream holds, regardless of the current position, because the tests call
// it right after writing. Building the string from an explicit size keeps the zero bytes that
// UTF-16 output contains.
std::string contentOf(StreamBase& stream) {
    StreamContent content;
    stream.ContentFromStream(content, true, -1, false);
    return {reinterpret_cast<const char*>(content.data), static_cast<std::size_t>(content.size)};
}

// Rewinding matters: without MoveToStart the reader would start at the end and find no lines.
void fill(StreamMemory& stream, const std::string& bytes) {
    stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr);
    stream.MoveToStart();
}

// Reads until ReadNextLine returns false, then checks that one more call is also false, so the end
// of input stays reported.
std::vector<std::string> readAll(StreamBase& stream, bool skipControls = false) {
    StringReader reader(&stream);
    reader.SetSkipCtrls(skipControls);
    EXPECT_TRUE(reader.InitRead());
    std::vector<std::string> lines;
    String line;
    while (reader.ReadNextLine(line))
        lines.push_back(line.Str());
    EXPECT_FALSE(reader.ReadNextLine(line));
    return lines;
}

// Same as above for raw bytes; the stream lives only for the call, so the lines are copied out
// first.
std::vector<std::string> readAll(const std::string& bytes, bool skipControls = false) {
    StreamMemory stream;
    fill(stream, bytes);
    return readAll(stream, skipControls);
}

// A stream whose reads fail once `failAfter` bytes have been read.
class FailingStream : public StreamMemory {
public:
    // Reads that start before failAfter_ pass through unchanged. Once the position has reached the
    // limit, every read reports zero bytes done and STREAM_FAILED.
    explicit FailingStream(std::int64_t failAfter) : failAfter_(failAfter) {}
    StreamResult Read(void* destination, std::int64_t count, std::int64_t* done) override {
        if (CurrentPos() >= failAfter_) {
            if (done)
                *done = 0;
            return STREAM_FAILED;
        }
        return StreamMemory::Read(destination, count, done);
    }

private:
    std::int64_t failAfter_;
};

// Includes an empty line and multi-byte UTF-8 up to a four-byte sequence. Every form must
// therefore carry non-ASCII text, and the UTF-16 forms need a surrogate pair.
const std::vector<std::string> kLines = {"first", "\xC5\xA1\xC4\x8D\xC5\xBE \xE2\x82\xAC", "", "\xF0\x9F\x98\x80 end"};

}  // namespace

// For each encoding and each line end, writes kLines, rewinds and reads them back. The reader must
// report exactly the flags the writer was given, so detection has to recover encoding, mark, byte
// order and line end from the bytes alone.
TEST(StringWriterReader, RoundTripInEveryForm) {
    struct Form {
        const char* name;
        std::uint32_t flags;
        std::string prefix;
    };
    const Form forms[] = {
        {"UTF-8", StringFormat::kNarrow, ""},
        {"UTF-8 with mark", StringFormat::kNarrow | StringFormat::kMark | StringFormat::kUtf8, "\xEF\xBB\xBF"},
        {"UTF-16 LE with mark", StringFormat::kUtf16 | StringFormat::kMark, "\xFF\xFE"},
        {"UTF-16 BE with mark", StringFormat::kUtf16 | StringFormat::kMark | StringFormat::kBigEndian, "\xFE\xFF"},
    };
    const std::uint32_t lineEnds[] = {StringFormat::kCarriageReturn, StringFormat::kLineFeed, kCrLf};
    for (const Form& form : forms) {
        for (std::uint32_t ends : lineEnds) {
            // Hex makes the flag value in a failure message comparable with the flag constants.
            SCOPED_TRACE(testing::Message() << form.name << " line ends " << std::hex << ends);
            StreamMemory stream;
            StringWriter writer(&stream);
            writer.SetFormat(form.flags | ends);
            ASSERT_TRUE(writer.InitWrite());
            for (const std::string& line : kLines)
                ASSERT_TRUE(writer.WriteNextLine(String(line.c_str())));
            // Only the leading bytes are compared. For plain UTF-8 the prefix is empty, so this
            // check holds trivially.
            EXPECT_EQ(contentOf(stream).substr(0, form.prefix.size()), form.prefix);

            // The writer leaves the position at the end; the reader needs it back at the start.
            stream.MoveToStart();
            StringReader reader(&stream);
            ASSERT_TRUE(reader.InitRead());
            EXPECT_EQ(reader.GetFormat(), form.flags | ends);
            String line;
            for (const std::string& expected : kLines) {
                ASSERT_TRUE(reader.ReadNextLine(line));
                EXPECT_EQ(line.Str(), expected);
            }
            EXPECT_FALSE(reader.ReadNextLine(line));
        }
    }
}

TEST(StringWriter, WritesMarkOnceAndTerminators) {
    StreamMemory stream;
    StringWriter writer(&stream);
    writer.SetFormat(0x4000101);
    ASSERT_TRUE(writer.InitWrite());
    EXPECT_EQ(writer.GetFormat(), 0x4000101u | kCrLf);
    ASSERT_TRUE(writer.WriteNextLine(String("a")));
    ASSERT_TRUE(writer.InitWrite());  // not at the start any more: no second mark
    ASSERT_TRUE(writer.WriteNextLine(std::u16string(u"\u010D")));
    EXPECT_EQ(contentOf(stream),
              "\xEF\xBB\xBF"
              "a\r\n\xC4\x8D\r\n");

    // The expected bytes open with the big-endian mark seen in the round trip above. Each unit is
    // written high byte first, and the four-byte character becomes a surrogate pair.
    StreamMemory wide;
    StringWriter big(&wide);
    big.SetFormat(0x302);
    ASSERT_TRUE(big.InitWrite());
    ASSERT_TRUE(big.WriteNextLine(String("ab")));
    ASSERT_TRUE(big.WriteNextLine(std::u16string(u"\U0001F600")));
    EXPECT_EQ(contentOf(wide), std::string("\xFE\xFF\0a\0b\0\r\0\n\xD8\x3D\xDE\x00\0\r\0\n", 18));

    StreamMemory plain;
    StringWriter local(&plain);
    // A writer that was never given a format reports kNarrow.
    EXPECT_EQ(local.GetFormat(), StringFormat::kNarrow);
    // The local writers add no mark and no terminator. The wide units land low byte first, giving
    // x, 0, y, 0, even though the format is narrow.
    ASSERT_TRUE(local.LocalWriteWide(u"xy"));
    ASSERT_TRUE(local.LocalWriteAnsi(String("z")));
    EXPECT_EQ(contentOf(plain), std::string("x\0y\0z", 5));
}

TEST(StringWriter, ReportsFailures) {
    // With no stream, both calls return false instead of writing.
    StringWriter none(nullptr);
    EXPECT_FALSE(none.InitWrite());
    EXPECT_FALSE(none.WriteNextLine(String("x")));

    std::uint8_t block[6];
    // A pointer stream over a six-byte block that starts empty. Once the block is full, the next
    // write fails and WriteNextLine reports false.
    StreamPtrMemory small(block, 0, sizeof block);
    StringWriter writer(&small);
    ASSERT_TRUE(writer.InitWrite());
    EXPECT_TRUE(writer.WriteNextLine(String("abcd")));
    EXPECT_FALSE(writer.WriteNextLine(String("e")));  // the terminator no longer fits

    // With the mark flag set, InitWrite must write the mark. This stream is built over a const
    // one-byte buffer with no write room, so that write fails and InitWrite returns false.
    const std::uint8_t readOnly[1] = {0};
    StreamPtrMemory closed(readOnly, 0);
    StringWriter marked(&closed);
    marked.SetFormat(StringFormat::kUtf16 | StringFormat::kMark);
    EXPECT_FALSE(marked.InitWrite());
}

// Each case reads its bytes and checks the format InitRead reports. Unmarked UTF-16 is still
// recognised, in either byte order. Bytes that are not valid UTF-8 come back converted as
// Windows-1250. Two CRs in a row give an empty line, and a CR before LF is dropped. An odd-length
// input with zero bytes stays narrow and keeps the zeros inside the line. A lone mark or empty
// input yields no lines.
TEST(StringReader, RecognisesForms) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t format;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"UTF-8 mark, CR LF", "\xEF\xBB\xBFone\r\ntwo\r\n", 0x4000101 | kCrLf, {"one", "two"}},
        {"UTF-16 LE without mark", std::string("a\0b\0c\0\n\0d\0", 10), 0x2 | StringFormat::kLineFeed, {"abc", "d"}},
        {"UTF-16 BE without mark",
         std::string("\0a\0b\0c\0\r\0d", 10),
         0x202 | StringFormat::kCarriageReturn,
         {"abc", "d"}},
        {"Windows-1250 bytes",
         "\xE8"
         "aj\nx\xE9",
         0x1 | StringFormat::kLineFeed,
         {"\xC4\x8D"
          "aj",
          "x\xC3\xA9"}},
        {"CR only", "a\rb\r\rc", 0x1 | StringFormat::kCarriageReturn, {"a", "b", "", "c"}},
        {"LF with stray CR", "a\nb\r\nc", 0x1 | StringFormat::kLineFeed, {"a", "b", "c"}},
        {"no line end", "single", 0x1, {"single"}},
        {"empty", "", 0x1, {}},
        {"five bytes", std::string("a\0b\0c", 5), 0x1, {std::string("a\0b\0c", 5)}},
        {"UTF-16 mark only", "\xFF\xFE", 0x102, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamMemory stream;
        fill(stream, c.bytes);
        EXPECT_EQ(readAll(stream), c.lines);
        StringReader reader(&stream);
        // readAll has already read this stream to the end, yet a fresh reader still reports the
        // right format. So InitRead examines the content from the start, not from the current
        // position.
        reader.InitRead();
        EXPECT_EQ(reader.GetFormat(), c.format);
    }
}

// The same text with a mark in each byte order must give identical lines.
TEST(StringReader, BigEndianTwinReadsTheSame) {
    const std::string le(
        "\xFF\xFE"
        "a\0\x0D\x01\r\0\n\0"
        "b\0",
        12);
    const std::string be("\xFE\xFF\0a\x01\x0D\0\r\0\n\0b", 12);
    EXPECT_EQ(readAll(le), (std::vector<std::string>{"a\xC4\x8D", "b"}));
    EXPECT_EQ(readAll(be), readAll(le));
}

// bytesRead is 6 for a, tab, b, 0x01, CR, LF. It counts the skipped controls and the terminator,
// even though the line holds only "ab".
TEST(StringReader, CountsBytesAndSkipsControls) {
    StreamMemory stream;
    fill(stream, "a\tb\x01\r\nz");
    StringReader reader(&stream);
    reader.SetSkipCtrls(true);
    EXPECT_TRUE(reader.GetSkipCtrls());
    ASSERT_TRUE(reader.InitRead());
    String line;
    int bytesRead = 0;
    ASSERT_TRUE(reader.ReadNextLine(line, bytesRead));
    EXPECT_EQ(line.Str(), "ab");
    EXPECT_EQ(bytesRead, 6);
    std::u16string wide;
    ASSERT_TRUE(reader.ReadNextLine(wide));
    EXPECT_EQ(wide, u"z");
    // With skipping off, the tab stays in the line.
    EXPECT_EQ(readAll("x\ty", false), (std::vector<std::string>{"x\ty"}));
}

// Without InitRead, the mark is kept as text and only CR ends a line. The LF is removed without
// splitting, which is why a, LF, b reads as "ab".
TEST(StringReader, WithoutInitReadsNarrowTextEndedByCarriageReturns) {
    StreamMemory stream;
    fill(stream,
         "\xEF\xBB\xBF"
         "a\nb\rc");
    StringReader reader(&stream);
    String line;
    ASSERT_TRUE(reader.ReadNextLine(line));
    EXPECT_EQ(line.Str(),
              "\xEF\xBB\xBF"
              "ab");
    ASSERT_TRUE(reader.ReadNextLine(line));
    EXPECT_EQ(line.Str(), "c");

    // SetFormat rewinds the stream to 0. The first wide unit then combines EF and BB low byte
    // first into 0xBBEF, and the next narrow read gets the remaining BF.
    reader.SetFormat(StringFormat::kUtf16);
    EXPECT_EQ(stream.CurrentPos(), 0);
    char16_t unit = 1;
    ASSERT_TRUE(reader.GetNextWideChar(unit));
    EXPECT_EQ(unit, 0xBBEF);
    char c = 1;
    ASSERT_TRUE(reader.GetNextAnsiChar(c));
    EXPECT_EQ(c, '\xBF');
}

// An odd trailing byte is dropped. A lone high surrogate is replaced by one '?' that takes the
// following unit with it, and a lone low surrogate becomes '?'. A truncated UTF-8 tail turns into
// one converted character per leftover byte.
TEST(StringReader, SurvivesBrokenInput) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"odd byte count",
         std::string("\xFF\xFE"
                     "a\0\n\0b",
                     7),
         {"a"}},
        {"lone high surrogate",
         std::string("\xFF\xFE\x00\xD8"
                     "a\0\n\0",
                     8),
         {"?"}},
        {"lone low surrogate",
         std::string("\xFF\xFE"
                     "x\0\x00\xDC\n\0",
                     8),
         {"x?"}},
        {"truncated UTF-8", "ab\xE2\x82", {"ab\xC3\xA2\xE2\x80\x9A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.bytes), c.lines);
    }

    // The wide overload hands back the lone surrogate unit unchanged, whereas the narrow one
    // yields '?'.
    std::u16string wide;
    StreamMemory surrogates;
    fill(surrogates, std::string("\xFF\xFE\x00\xD8\n\0", 6));
    StringReader reader(&surrogates);
    ASSERT_TRUE(reader.InitRead());
    ASSERT_TRUE(reader.ReadNextLine(wide));
    EXPECT_EQ(wide, std::u16string(1, 0xD800));

    // Reads fail once five bytes are in. The five bytes already read come back as a final partial
    // line, and reading then stops.
    FailingStream failing(5);
    fill(failing, "line one\nline two\n");
    EXPECT_EQ(readAll(failing), (std::vector<std::string>{"line "}));

    // A reader without a stream reports the narrow default, fails every read, and zeroes the unit
    // it was given.
    StringReader none(nullptr);
    EXPECT_EQ(none.DetermineFormat(), StringFormat::kNarrow);
    EXPECT_FALSE(none.InitRead());
    String line;
    EXPECT_FALSE(none.ReadNextLine(line));
    char16_t unit = 1;
    EXPECT_FALSE(none.GetNextWideChar(unit));
    EXPECT_EQ(unit, 0);
}
