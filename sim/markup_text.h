#pragma once

#include <string>

namespace quenmar::sim {

// Text placed into HTML or XML: the characters that would start markup become entities.
struct MarkupText {
    static std::string escaped(const std::string& text);
};

}  // namespace quenmar::sim
