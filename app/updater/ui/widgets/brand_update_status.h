#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "toolkit/picture.h"

namespace quenmar {

// What an update row shows of its job: a status text, an icon and, while the job
// runs, its progress (a fraction 0 to 1; the text is then not shown).
struct BrandUpdateStatus {
    std::optional<QString> text{};
    std::shared_ptr<const toolkit::Picture> icon{};
    std::optional<double> progress{};

    bool isRunning() const { return progress.has_value(); }
};

}  // namespace quenmar
