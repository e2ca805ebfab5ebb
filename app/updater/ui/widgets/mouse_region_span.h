#pragma once

#include <functional>
#include <variant>

#include "updater/ui/widgets/text_span.h"

namespace quenmar {

// A link inside a paragraph: its one-line text, kept whole on one line, is a click
// area that shows the click cursor and runs onTap.
struct MouseRegionSpan {
    TextSpan text{};
    std::function<void()> onTap{};
};

// What a paragraph is made of.
using InlineSpan = std::variant<TextSpan, MouseRegionSpan>;

}  // namespace quenmar
