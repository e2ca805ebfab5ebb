#pragma once

#include <string>

namespace updater {

// Reads the product version and internal name (US English, Unicode table) from the
// version resource of a 32-bit Windows executable.
class WineApi {
public:
    // False, keeping the previous texts, for anything but a complete read.
    bool Load(const char* path);

    const char* GetProductVersion() const { return productVersion_.c_str(); }
    const char* GetInternalName() const { return internalName_.c_str(); }

private:
    std::string productVersion_;
    std::string internalName_;
};

}  // namespace updater
