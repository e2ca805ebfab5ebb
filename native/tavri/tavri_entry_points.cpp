// Two entry points that check the device info file at the fixed path where a Tavri volume
// mounts on the desktop the library was first written for. Nothing in the system calls them.
#include "tavri/tavri_info.h"
#include "updater_api.h"

namespace {

constexpr const char* kFixedPath = "/Volumes/TFAT/TAVRI.nav";

bool LoadFixedPath() { return updater::TavriInfo().Load(kFixedPath); }

}  // namespace

QUENMAR_C_API bool testTavriInfo(void) try { return LoadFixedPath(); } catch (...) {
    return false;
}

// Exported under the plain name main. An executable that links this library must define
// its own main in one of its object files (they always win over a shared library's).
__attribute__((visibility("default"))) int main() try { return LoadFixedPath() ? 0 : 1; } catch (...) {
    return 1;
}
