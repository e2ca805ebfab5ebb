/*
 * A C handle around WineApi. wine_create makes it, wine_load fills it from an executable and the
 * getters read it. A null handle or an exception gives 0 or an empty text.
 */
#include "updater_api.h"
#include "wine/wine_api.h"

struct CWineApi {
    updater::WineApi api;
};

QUENMAR_C_API CWineApi* wine_create(void) try { return new CWineApi; } catch (...) {
    return nullptr;
}

QUENMAR_C_API void wine_destroy(CWineApi* handle) try { delete handle; } catch (...) {
}

QUENMAR_C_API int wine_load(CWineApi* handle, const char* path) try {
    return handle != nullptr && handle->api.Load(path) ? 1 : 0;
} catch (...) {
    return 0;
}

// The pointer comes from the handle's own string, so the next successful load or wine_destroy can
// invalidate it.
QUENMAR_C_API const char* wine_get_product_number(CWineApi* handle) try {
    return handle != nullptr ? handle->api.GetProductVersion() : "";
} catch (...) {
    return "";
}

QUENMAR_C_API const char* wine_get_internal_name(CWineApi* handle) try {
    return handle != nullptr ? handle->api.GetInternalName() : "";
} catch (...) {
    return "";
}
