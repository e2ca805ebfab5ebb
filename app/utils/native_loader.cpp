#include "utils/native_loader.h"

#include <dlfcn.h>

#include <string>

#include "toolkit/error.h"

namespace quenmar {

namespace {

[[noreturn]] void raiseLoaderError(const std::string& fallback) {
    const char* error = dlerror();
    throw toolkit::Error(error ? std::string(error) : fallback);
}

}  // namespace

void* openNativeLibrary(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        raiseLoaderError(std::string("cannot open ") + (path ? path : "the running process"));
    return handle;
}

void* lookupNativeSymbol(void* library, const char* name) {
    dlerror();  // clear a stale error so the one read after dlsym belongs to this look-up
    void* symbol = dlsym(library, name);
    if (!symbol)
        raiseLoaderError(std::string("undefined symbol: ") + name);
    return symbol;
}

}  // namespace quenmar
