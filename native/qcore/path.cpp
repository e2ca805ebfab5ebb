#include "qcore/path.h"

namespace qfilesys {

// A null text names no file rather than crashing the standard path.
Path::Path(const char* utf8) : path(utf8 ? utf8 : "") {}

Path& Path::operator=(const char* utf8) {
    path::operator=(utf8 ? utf8 : "");
    return *this;
}

}  // namespace qfilesys
