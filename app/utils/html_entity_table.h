#pragma once

#include <span>
#include <string_view>

namespace quenmar {

// One named character reference of HTML: the name after "&" and the one or two
// code points it stands for (second is 0 when there is one).
struct HtmlEntity {
    std::string_view name;
    char32_t first;
    char32_t second;
};

// Every named reference of HTML, sorted by name. A name ends in ";", except the
// legacy ones that HTML also recognises without it, which appear both ways.
std::span<const HtmlEntity> htmlEntities();

}  // namespace quenmar
