#pragma once

#include <QString>

namespace quenmar {

// Finds the native device-access library for the running platform.
class NativeLibrary {
public:
    // A handle for symbol look-ups: the library file opened through the platform's
    // loader, or on macOS the running process, which links the library at load time.
    static void* open();

    // The library's file name on the running platform.
    static QString _platformPath();
};

}  // namespace quenmar
