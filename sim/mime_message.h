#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenmar::sim {

// A mail message as received, taken apart: its header fields and, when it is
// multipart, its parts with their transfer encoding undone.
class MimeMessage {
public:
    // Header fields in order, unfolded, their values as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body with its transfer encoding undone (a multipart message: its preamble).
    std::string body;
    std::vector<MimeMessage> parts;

    static MimeMessage parse(std::string_view data);

    // The first field of that name (any case), as sent; empty when absent.
    std::string header(std::string_view name) const;
    std::size_t count(std::string_view name) const;
    // The file name of a part, from its Content-Disposition; empty when none.
    std::string filename() const;
    // The first part without a file name (the message itself when it has no parts).
    const MimeMessage* text() const;
    const MimeMessage* attachment(std::string_view filename) const;

    // A header value with its RFC 2047 encoded words decoded.
    static std::string decodeWords(std::string_view value);
};

}  // namespace quenmar::sim
