/*
 * Binds the five wine_ functions by name from the library handle; NativeLib keeps one such object
 * per process, and every NativeExeInfo record goes through it.
 */
#include "bridge/wine_api_links.h"

#include "utils/native_loader.h"

namespace quenmar {

WineApiLinks::WineApiLinks(void* library)
    : create(lookupNativeFunction<CWineApi*()>(library, "wine_create")),
      destroy(lookupNativeFunction<void(CWineApi*)>(library, "wine_destroy")),
      load(lookupNativeFunction<int(CWineApi*, const char*)>(library, "wine_load")),
      getProductNumber(lookupNativeFunction<const char*(CWineApi*)>(library, "wine_get_product_number")),
      getInternalName(lookupNativeFunction<const char*(CWineApi*)>(library, "wine_get_internal_name")) {}

}  // namespace quenmar
