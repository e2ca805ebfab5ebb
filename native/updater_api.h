#pragma once

// The plain C functions of libupdater.so that App binds by name. Handles are opaque;
// every function accepts a null handle and then returns 0, null or an empty text.
// Booleans are ints that are exactly 1 for true. Texts passed in stay the caller's;
// texts returned belong to the handle (or are static) and must be copied at once.

#include "qcore/export.h"

typedef struct CUsbDetector CUsbDetector;
typedef struct CTavriInfo CTavriInfo;
typedef struct CWineApi CWineApi;

// Volume watcher. The callback runs inside usb_process with 1 (mounted) or 0 (unmounted).
QUENMAR_C_API CUsbDetector* usb_create(void);
QUENMAR_C_API void usb_destroy(CUsbDetector* handle);
QUENMAR_C_API void usb_start(CUsbDetector* handle);
QUENMAR_C_API void usb_process(CUsbDetector* handle);
QUENMAR_C_API void usb_stop(CUsbDetector* handle);
QUENMAR_C_API void usb_set_callback(CUsbDetector* handle, void (*callback)(int event));
QUENMAR_C_API int usb_unmount(CUsbDetector* handle, const char* path);
QUENMAR_C_API int usb_count(CUsbDetector* handle);
QUENMAR_C_API const char* usb_get(CUsbDetector* handle, int index);

// Device info file "TAVRI.nav".
QUENMAR_C_API CTavriInfo* tavri_info_create(void);
QUENMAR_C_API void tavri_info_destroy(CTavriInfo* handle);
QUENMAR_C_API int tavri_info_load(CTavriInfo* handle, const char* path);
QUENMAR_C_API int tavri_info_save(CTavriInfo* handle, const char* path);
QUENMAR_C_API int tavri_info_get_type(CTavriInfo* handle);
QUENMAR_C_API void tavri_info_set_type(CTavriInfo* handle, int type);
QUENMAR_C_API int tavri_info_get_serial(CTavriInfo* handle);
QUENMAR_C_API void tavri_info_set_serial(CTavriInfo* handle, int serial);
// Loads the fixed path "/Volumes/TFAT/TAVRI.nav"; the library also exports
// "int main(void)" doing the same (0 when loaded, 1 otherwise).
QUENMAR_C_API bool testTavriInfo(void);

// Version strings of a Windows executable.
QUENMAR_C_API CWineApi* wine_create(void);
QUENMAR_C_API void wine_destroy(CWineApi* handle);
QUENMAR_C_API int wine_load(CWineApi* handle, const char* path);
QUENMAR_C_API const char* wine_get_product_number(CWineApi* handle);
QUENMAR_C_API const char* wine_get_internal_name(CWineApi* handle);

// Query of a version block; a text result is a copy the caller frees with free().
QUENMAR_C_API bool VerQueryValueA(const void* block, const char* subBlock, void** buffer, unsigned* length);

// UTF-16 helpers; wcstombsex allocates *out (free() it) with the low byte of each unit.
QUENMAR_C_API int strncmpiWex(const char16_t* a, const char16_t* b, int count);
QUENMAR_C_API int strlenWex(const char16_t* text);
QUENMAR_C_API int wcstombsex(char** out, const char16_t* text);
