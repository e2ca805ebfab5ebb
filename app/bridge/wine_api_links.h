#pragma once

#include "bridge/native_types.h"

namespace quenmar {

// The wine_ functions of the native library, bound once by name.
class WineApiLinks {
public:
    explicit WineApiLinks(void* library);

    CWineApi* (*const create)();
    void (*const destroy)(CWineApi*);
    int (*const load)(CWineApi*, const char* path);
    const char* (*const getProductNumber)(CWineApi*);
    const char* (*const getInternalName)(CWineApi*);
};

}  // namespace quenmar
