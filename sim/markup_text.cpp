/*
 * Escapes &, <, > and " as entities and copies every other byte unchanged. The apostrophe is left
 * as is, so the output suits element text and double-quoted attributes.
 */
#include "sim/markup_text.h"

namespace quenmar::sim {

std::string MarkupText::escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace quenmar::sim
