/*
 * Looks up the eight tavri_info_ functions in the library handle, in member declaration order, and
 * keeps the pointers const for the object's life; NativeLib builds one per process.
 */
#include "bridge/tavri_info_links.h"

#include "utils/native_loader.h"

namespace quenmar {

// Each look-up names the function's type, so these signatures must match the library's exports.
TavriInfoLinks::TavriInfoLinks(void* library)
    : create(lookupNativeFunction<CTavriInfo*()>(library, "tavri_info_create")),
      destroy(lookupNativeFunction<void(CTavriInfo*)>(library, "tavri_info_destroy")),
      load(lookupNativeFunction<int(CTavriInfo*, const char*)>(library, "tavri_info_load")),
      save(lookupNativeFunction<int(CTavriInfo*, const char*)>(library, "tavri_info_save")),
      getType(lookupNativeFunction<int(CTavriInfo*)>(library, "tavri_info_get_type")),
      setType(lookupNativeFunction<void(CTavriInfo*, int)>(library, "tavri_info_set_type")),
      getSerial(lookupNativeFunction<int(CTavriInfo*)>(library, "tavri_info_get_serial")),
      setSerial(lookupNativeFunction<void(CTavriInfo*, int)>(library, "tavri_info_set_serial")) {}

}  // namespace quenmar
