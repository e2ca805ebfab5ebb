/*
 * Each accessor holds a function-local static, so its bindings are made on the first call and
 * shared afterwards. The three library binding sets share the one handle from _lib, and the
 * runner's set uses _exe.
 */
#include "bridge/native_lib.h"

#include "bridge/native_library.h"
#include "toolkit/platform.h"
#include "utils/native_loader.h"

namespace quenmar {

UsbDetectorLinks& NativeLib::usbLinks() {
    static UsbDetectorLinks links(_lib());
    return links;
}

TavriInfoLinks& NativeLib::tavriInfoLinks() {
    static TavriInfoLinks links(_lib());
    return links;
}

WineApiLinks& NativeLib::wineLinks() {
    static WineApiLinks links(_lib());
    return links;
}

ExeLinks& NativeLib::exeLinks() {
    static ExeLinks links(_exe());
    return links;
}

void* NativeLib::_lib() {
    static void* const library = NativeLibrary::open();
    return library;
}

void* NativeLib::_exe() {
    static void* const executable = [] {
        toolkit::Platform& platform = toolkit::Platform::current();
        // A null path gives the running process, where the runner's functions already are.
        if (!platform.isWindows())
            return openNativeLibrary(nullptr);
        // On Windows the functions are looked up in the executable's own file.
        return openNativeLibrary(platform.executablePath().toUtf8().constData());
    }();
    return executable;
}

}  // namespace quenmar
