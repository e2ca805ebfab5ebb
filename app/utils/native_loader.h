#pragma once

#include <QString>

namespace quenmar {

// Opens a library (or, with null, the running process) through the platform's
// loader; failure raises the loader's error.
void* openNativeLibrary(const char* path);

// The address of an exported function; a name that is not exported raises the
// loader's error.
void* lookupNativeSymbol(void* library, const char* name);

template <typename Signature>
Signature* lookupNativeFunction(void* library, const char* name) {
    return reinterpret_cast<Signature*>(lookupNativeSymbol(library, name));
}

// A text returned by the native side belongs to it: copy it at once.
inline QString copyNativeText(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

}  // namespace quenmar
