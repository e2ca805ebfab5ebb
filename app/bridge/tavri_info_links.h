#pragma once

#include "bridge/native_types.h"

namespace quenmar {

// The tavri_info_ functions of the native library, bound once by name.
class TavriInfoLinks {
public:
    explicit TavriInfoLinks(void* library);

    CTavriInfo* (*const create)();
    void (*const destroy)(CTavriInfo*);
    int (*const load)(CTavriInfo*, const char* path);
    int (*const save)(CTavriInfo*, const char* path);
    int (*const getType)(CTavriInfo*);
    void (*const setType)(CTavriInfo*, int);
    int (*const getSerial)(CTavriInfo*);
    void (*const setSerial)(CTavriInfo*, int);
};

}  // namespace quenmar
