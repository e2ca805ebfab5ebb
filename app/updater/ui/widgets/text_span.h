#pragma once

#include <QString>

#include "updater/ui/brand_styles.h"

namespace quenmar {

// A run of a paragraph's text in one style.
struct TextSpan {
    QString text{};
    TextStyle style{};
    bool underline = false;
};

}  // namespace quenmar
