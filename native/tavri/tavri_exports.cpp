/*
 * Exposes TavriInfo to C callers through an opaque heap handle; every function catches all
 * exceptions and turns a null handle or a failure into 0, null or nothing.
 */
#include "tavri/tavri_info.h"
#include "updater_api.h"

// The handle type that updater_api.h only declares; it owns one TavriInfo for the handle's
// lifetime.
struct CTavriInfo {
    updater::TavriInfo info;
};

QUENMAR_C_API CTavriInfo* tavri_info_create(void) try { return new CTavriInfo; } catch (...) {
    return nullptr;
}

QUENMAR_C_API void tavri_info_destroy(CTavriInfo* handle) try { delete handle; } catch (...) {
}

QUENMAR_C_API int tavri_info_load(CTavriInfo* handle, const char* path) try {
    // Folds the bool into exactly 1 or 0 for the C side.
    return handle != nullptr && handle->info.Load(path) ? 1 : 0;
} catch (...) {
    return 0;
}

QUENMAR_C_API int tavri_info_save(CTavriInfo* handle, const char* path) try {
    return handle != nullptr && handle->info.Save(path) ? 1 : 0;
} catch (...) {
    return 0;
}

QUENMAR_C_API int tavri_info_get_type(CTavriInfo* handle) try {
    return handle != nullptr ? handle->info.GetType() : 0;
} catch (...) {
    return 0;
}

QUENMAR_C_API void tavri_info_set_type(CTavriInfo* handle, int type) try {
    if (handle != nullptr)
        handle->info.SetType(type);
} catch (...) {
}

QUENMAR_C_API int tavri_info_get_serial(CTavriInfo* handle) try {
    return handle != nullptr ? handle->info.GetSerial() : 0;
} catch (...) {
    return 0;
}

QUENMAR_C_API void tavri_info_set_serial(CTavriInfo* handle, int serial) try {
    if (handle != nullptr)
        handle->info.SetSerial(serial);
} catch (...) {
}
