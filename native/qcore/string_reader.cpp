/*
 * Implements StringReader, which reads text lines from a StreamBase as single bytes or as UTF-16
 * in either byte order. The format is detected once from the first six bytes and kept in format_,
 * where 0 means not yet known. The line-end convention is then found by scanning for the first CR
 * or LF. InitRead does both and puts the stream at the first byte after any byte-order mark;
 * ReadNextLine reads with format_ as it stands and detects nothing itself. Each line is read one
 * code unit at a time through NextUnit.
 */
#include "qcore/string_reader.h"

namespace qcore {

namespace {

// Reads up to `count` bytes, as many as the stream gives.
std::int64_t readUpTo(StreamBase& stream, std::uint8_t* bytes, std::int64_t count) {
    std::int64_t total = 0;
    while (total < count) {
        std::int64_t done = 0;
        if (stream.Read(bytes + total, count - total, &done) != STREAM_OK || done <= 0)
            break;
        total += done;
    }
    return total;
}

// Tests whether six bytes alternate between zero and non-zero, with the zeros at even offsets when
// zeroFirst is set. Example: "a\0b\0c\0" has its zeros at odd offsets, which is ASCII text in
// UTF-16 little-endian.
bool alternatesZero(const std::uint8_t* b, bool zeroFirst) {
    for (int i = 0; i < 6; ++i) {
        if ((b[i] == 0) != ((i % 2 == 0) == zeroFirst))
            return false;
    }
    return true;
}

}  // namespace

std::uint32_t StringReader::DetermineFormat() {
    if (!stream_)
        return StringFormat::kNarrow;
    stream_->MoveToStart();
    std::uint8_t b[6] = {};
    const std::int64_t got = readUpTo(*stream_, b, sizeof b);
    std::uint32_t flags = StringFormat::kNarrow;
    // Byte-order marks: FE FF is UTF-16 big-endian, FF FE is UTF-16 little-endian and EF BB BF is
    // UTF-8.
    if (got >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        flags = StringFormat::kUtf16 | StringFormat::kMark | StringFormat::kBigEndian;
    } else if (got >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        flags = StringFormat::kUtf16 | StringFormat::kMark;
    } else if (got >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        flags = StringFormat::kNarrow | StringFormat::kMark | StringFormat::kUtf8;
    }
    // Without a UTF-16 mark, UTF-16 is assumed only when all six bytes were read and alternate
    // with zeros; such text gets no kMark, so its data starts at byte 0.
    if (got == 6 && !(flags & StringFormat::kUtf16)) {
        if (alternatesZero(b, false))
            flags = StringFormat::kUtf16;
        else if (alternatesZero(b, true))
            flags = StringFormat::kUtf16 | StringFormat::kBigEndian;
    }
    stream_->Seek(StringFormat::DataStart(flags), SEEK_FROM_START, nullptr);
    return flags;
}

std::uint32_t StringReader::GetFormat() {
    if (format_ == 0)
        format_ = DetermineFormat();
    return format_;
}

// Rewinds to the very start, not past a mark; InitRead later seeks to the data.
void StringReader::SetFormat(std::uint32_t flags) {
    format_ = flags;
    if (stream_)
        stream_->MoveToStart();
}

bool StringReader::InitRead() {
    if (!stream_)
        return false;
    GetFormat();
    // Line ends are scanned only while neither flag is set; a text with no CR or LF sets neither
    // flag, so each InitRead scans it again.
    if (!(format_ & StringFormat::kLineEnds))
        DetermineLineEnds();
    // DetermineLineEnds has consumed units, so the stream is put back at the data start.
    stream_->Seek(StringFormat::DataStart(format_), SEEK_FROM_START, nullptr);
    return true;
}

void StringReader::DetermineLineEnds() {
    stream_->Seek(StringFormat::DataStart(format_), SEEK_FROM_START, nullptr);
    char16_t unit = 0;
    int bytes = 0;
    while (NextUnit(unit, bytes)) {
        // Whichever comes first decides: LF sets kLineFeed, CR followed by LF sets both flags, and
        // any other CR sets only kCarriageReturn.
        if (unit == lf_) {
            format_ |= StringFormat::kLineFeed;
            return;
        }
        if (unit == cr_) {
            format_ |= StringFormat::kCarriageReturn;
            if (NextUnit(unit, bytes) && unit == lf_)
                format_ |= StringFormat::kLineFeed;
            return;
        }
    }
}

bool StringReader::GetNextWideChar(char16_t& c) {
    c = 0;
    std::uint8_t b[2];
    if (!stream_ || readUpTo(*stream_, b, 2) != 2)
        return false;
    // Big-endian puts the high byte first.
    c = (format_ & StringFormat::kBigEndian) ? static_cast<char16_t>(b[0] << 8 | b[1])
                                             : static_cast<char16_t>(b[1] << 8 | b[0]);
    return true;
}

bool StringReader::GetNextAnsiChar(char& c) {
    c = 0;
    std::uint8_t b = 0;
    if (!stream_ || readUpTo(*stream_, &b, 1) != 1)
        return false;
    c = static_cast<char>(b);
    return true;
}

bool StringReader::NextUnit(char16_t& unit, int& bytes) {
    if (IsWide()) {
        bytes = 2;
        return GetNextWideChar(unit);
    }
    char c = 0;
    bytes = 1;
    const bool got = GetNextAnsiChar(c);
    // Going through unsigned char keeps bytes 0x80 to 0xFF as values 0x80 to 0xFF rather than
    // negative ones.
    unit = static_cast<unsigned char>(c);
    return got;
}

bool StringReader::ReadLineUnits(std::u16string& units, int& bytesRead) {
    units.clear();
    bytesRead = 0;
    if (!stream_)
        return false;
    // With line feeds in the convention they end the line; otherwise carriage returns do. The other
    // character is dropped, so CR LF, LF and CR texts all read correctly.
    const char16_t end = (format_ & StringFormat::kLineFeed) ? lf_ : cr_;
    char16_t unit = 0;
    int bytes = 0;
    while (NextUnit(unit, bytes)) {
        bytesRead += bytes;
        // The line's ending returns true even for an empty line.
        if (unit == end)
            return true;
        // With skipCtrls_, every other control unit below 32 is dropped as well.
        if (unit == cr_ || unit == lf_ || (skipCtrls_ && unit < 32))
            continue;
        units.push_back(unit);
    }
    // At the end of the stream, a line without its ending counts only when it holds units.
    return !units.empty();
}

bool StringReader::ReadNextLine(String& line, int& bytesRead) {
    std::u16string units;
    const bool got = ReadLineUnits(units, bytesRead);
    if (IsWide()) {
        line = String(units);
    } else {
        // Each narrow unit is one byte; assigning the std::string repairs those bytes.
        line = std::string(units.begin(), units.end());
    }
    return got;
}

bool StringReader::ReadNextLine(String& line) {
    int bytesRead = 0;
    return ReadNextLine(line, bytesRead);
}

bool StringReader::ReadNextLine(std::u16string& line) {
    int bytesRead = 0;
    const bool got = ReadLineUnits(line, bytesRead);
    if (!IsWide())
        line = String(std::string(line.begin(), line.end()), true).ToW();
    return got;
}

}  // namespace qcore
