/*
 * Opens the native library by the file name the running operating system calls for, through
 * openNativeLibrary.
 */
#include "bridge/native_library.h"

#include "toolkit/error.h"
#include "toolkit/platform.h"
#include "utils/native_loader.h"

namespace quenmar {

void* NativeLibrary::open() {
    // Computed before the macOS check, so an unknown system raises before anything is opened.
    const QString path = _platformPath();
    if (toolkit::Platform::current().isMacOS())
        return openNativeLibrary(nullptr);
    return openNativeLibrary(path.toUtf8().constData());
}

QString NativeLibrary::_platformPath() {
    switch (toolkit::Platform::current().operatingSystem()) {
    case toolkit::OperatingSystem::Linux:
        return QStringLiteral("libupdater.so");
    case toolkit::OperatingSystem::MacOS:
        return QStringLiteral("libupdater.dylib");
    case toolkit::OperatingSystem::Windows:
        return QStringLiteral("updater.dll");
    }
    // Reached only for an operating system value outside the three cases.
    throw toolkit::Error("Platform not implemented");
}

}  // namespace quenmar
