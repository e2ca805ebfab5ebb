#pragma once

#include <cstdint>
#include <string>

#include "qcore/stream_base.h"
#include "qcore/string.h"
#include "qcore/string_format.h"

namespace qcore {

// Reads a text stream line by line. Recognises the text's form from its first bytes (byte-order
// marks, or the zero bytes of UTF-16 without mark) and its line ends from the first one it meets.
// Narrow text that is not valid UTF-8 is read as Windows-1250. The stream stays the caller's.
class QCORE_API StringReader {
public:
    explicit StringReader(StreamBase* stream) : stream_(stream) {}

    // The form of the text; leaves the stream at the start of the data.
    std::uint32_t DetermineFormat();
    std::uint32_t GetFormat();
    // Takes the flags as given and moves the stream to position 0.
    void SetFormat(std::uint32_t flags);
    // Whether characters below 32 other than line ends are dropped.
    void SetSkipCtrls(bool skip) { skipCtrls_ = skip; }
    bool GetSkipCtrls() const { return skipCtrls_; }
    // Determines the form and line ends if not known yet; leaves the stream at the start of the data.
    bool InitRead();

    // False at the end of the text with nothing read. bytesRead counts line ends and dropped
    // characters too.
    bool ReadNextLine(String& line, int& bytesRead);
    bool ReadNextLine(String& line);
    bool ReadNextLine(std::u16string& line);

    bool GetNextWideChar(char16_t& c);
    bool GetNextAnsiChar(char& c);

private:
    bool IsWide() const { return (format_ & StringFormat::kUtf16) != 0; }
    // The next unit in the text's width; `bytes` receives its size.
    bool NextUnit(char16_t& unit, int& bytes);
    bool ReadLineUnits(std::u16string& units, int& bytesRead);
    void DetermineLineEnds();

    char16_t cr_ = 13;
    char16_t lf_ = 10;
    std::uint32_t format_ = 0;
    bool skipCtrls_ = false;
    StreamBase* stream_;
};

}  // namespace qcore
