#pragma once

#include <filesystem>

#include "qcore/export.h"

namespace qfilesys {

// The platform's standard path type, under the name the utility layer uses.
using path = std::filesystem::path;

// File path of the utility layer: a standard path that also takes NUL-terminated UTF-8 text.
// On this platform the path's native form is bytes, so the text is kept unchanged.
class QCORE_API Path : public path {
public:
    using path::path;
    Path() = default;
    Path(const path& other) : path(other) {}
    Path(const char* utf8);

    Path& operator=(const char* utf8);
};

}  // namespace qfilesys
