#pragma once

#include <cstdint>
#include <string>

#include "qcore/stream_base.h"
#include "qcore/string.h"
#include "qcore/string_format.h"

namespace qcore {

// Writes a text stream line by line in a chosen form: UTF-8 (optionally with its mark) or UTF-16 in
// either byte order (optionally with a mark), with CR, LF or CR LF line ends. The stream stays the
// caller's.
class QCORE_API StringWriter {
public:
    explicit StringWriter(StreamBase* stream) : stream_(stream) {}

    // The flags; 0 becomes narrow text.
    std::uint32_t GetFormat();
    void SetFormat(std::uint32_t flags) { format_ = flags; }
    // Settles the form (CR LF when no line end is chosen), writes the mark when the stream is at its
    // start, and prepares the line terminator. False without stream or when the mark cannot be written.
    bool InitWrite();

    // The line, then the terminator. False at the first failing write.
    bool WriteNextLine(const String& line);
    bool WriteNextLine(const std::u16string& line);

    // The text alone, as UTF-8 bytes or as UTF-16 least significant byte first.
    bool LocalWriteAnsi(const String& text);
    bool LocalWriteWide(const std::u16string& text);

private:
    bool IsWide() const { return (format_ & StringFormat::kUtf16) != 0; }
    bool WriteWide(const std::u16string& text, bool bigEndian);
    bool WriteBytes(const void* bytes, std::size_t count);

    std::uint32_t format_ = 0;
    std::uint8_t terminator_[4] = {};
    int terminatorLength_ = 0;
    StreamBase* stream_;
};

}  // namespace qcore
