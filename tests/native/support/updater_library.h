#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "updater_api.h"

// libupdater.so opened by path, its functions found by name: the way App reaches them.
class UpdaterLibrary {
public:
    UpdaterLibrary() : handle_(dlopen(QUENMAR_UPDATER_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr)
            throw std::runtime_error(dlerror());
    }
    ~UpdaterLibrary() { dlclose(handle_); }
    UpdaterLibrary(const UpdaterLibrary&) = delete;
    UpdaterLibrary& operator=(const UpdaterLibrary&) = delete;

    template <typename Function>
    Function Find(const char* name) const {
        void* symbol = dlsym(handle_, name);
        if (symbol == nullptr)
            throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Function>(symbol);
    }

private:
    void* handle_;
};

// The exported function of that name, typed by its declaration in updater_api.h.
#define UPDATER_FUNCTION(library, name) (library).Find<decltype(&name)>(#name)
