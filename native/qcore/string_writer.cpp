/*
 * Writes lines of text to a stream the caller keeps, either as the String's own bytes (narrow) or
 * as UTF-16 units in the chosen byte order. Each line is followed by a terminator built once.
 * InitWrite must run before the first line: it fills in the format defaults, may write the
 * byte-order mark, and builds terminator_ and terminatorLength_, which every WriteNextLine then
 * reuses. All output passes through WriteBytes, which counts a write as done only when the stream
 * answers STREAM_OK.
 */
#include "qcore/string_writer.h"

namespace qcore {

std::uint32_t StringWriter::GetFormat() {
    // 0 means no form was chosen; it becomes kNarrow, so a writer that was never configured writes
    // narrow text.
    if (format_ == 0)
        format_ = StringFormat::kNarrow;
    return format_;
}

bool StringWriter::InitWrite() {
    if (!stream_)
        return false;
    GetFormat();
    // Only when none of the kLineEnds bits is set are all of them added; a format that already
    // names CR or LF keeps just that one.
    if (!(format_ & StringFormat::kLineEnds))
        format_ |= StringFormat::kLineEnds;
    const bool bigEndian = (format_ & StringFormat::kBigEndian) != 0;
    bool markWritten = true;
    // The mark goes out only at stream position 0, so writing onto a stream that already holds
    // text adds no second mark; narrow text without kUtf8 gets no mark even with kMark.
    if ((format_ & StringFormat::kMark) && stream_->CurrentPos() == 0) {
        if (IsWide()) {
            markWritten = WriteBytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
        } else if (format_ & StringFormat::kUtf8) {
            markWritten = WriteBytes("\xEF\xBB\xBF", 3);
        }
    }
    // With both flags set, CR comes before LF. Each end is one byte for narrow text and two for
    // wide text, with the zero on the high side: wide little-endian CR LF gives 13 0 10 0, length
    // 4, which fills terminator_ exactly.
    terminatorLength_ = 0;
    for (std::uint32_t flag : {StringFormat::kCarriageReturn, StringFormat::kLineFeed}) {
        if (!(format_ & flag))
            continue;
        const std::uint8_t c = flag == StringFormat::kCarriageReturn ? 13 : 10;
        if (IsWide() && bigEndian)
            terminator_[terminatorLength_++] = 0;
        terminator_[terminatorLength_++] = c;
        if (IsWide() && !bigEndian)
            terminator_[terminatorLength_++] = 0;
    }
    // The terminator is prepared even when the mark failed, so later lines still get their line
    // ends.
    return markWritten;
}

bool StringWriter::WriteNextLine(const String& line) {
    if (!stream_)
        return false;
    const bool written = IsWide() ? WriteWide(line.ToW(), format_ & StringFormat::kBigEndian) : LocalWriteAnsi(line);
    // Before InitWrite, terminatorLength_ is 0, so the line is written with no line end at all.
    return written && WriteBytes(terminator_, static_cast<std::size_t>(terminatorLength_));
}

bool StringWriter::WriteNextLine(const std::u16string& line) {
    if (!stream_)
        return false;
    const bool written = IsWide() ? WriteWide(line, format_ & StringFormat::kBigEndian) : LocalWriteAnsi(String(line));
    return written && WriteBytes(terminator_, static_cast<std::size_t>(terminatorLength_));
}

bool StringWriter::LocalWriteAnsi(const String& text) { return WriteBytes(text.c_str(), text.Size()); }

// Always least significant byte first, whatever kBigEndian says.
bool StringWriter::LocalWriteWide(const std::u16string& text) { return WriteWide(text, false); }

// Each unit is split into a high and a low byte: 0x00E9 becomes E9 00 in little-endian order and
// 00 E9 in big-endian order. The whole text then goes to the stream in one write.
bool StringWriter::WriteWide(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes.push_back(bigEndian ? high : low);
        bytes.push_back(bigEndian ? low : high);
    }
    return WriteBytes(bytes.data(), bytes.size());
}

bool StringWriter::WriteBytes(const void* bytes, std::size_t count) {
    if (!stream_)
        return false;
    // Empty text counts as written and never reaches the stream.
    if (count == 0)
        return true;
    return stream_->Write(bytes, static_cast<std::int64_t>(count), nullptr) == STREAM_OK;
}

}  // namespace qcore
