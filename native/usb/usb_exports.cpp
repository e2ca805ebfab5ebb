/*
 * Exposes UsbDetect as C entry points. Each call takes the handle from usb_create, returns 0 or
 * null or does nothing for a null handle, and catches every exception so that none crosses the C
 * boundary. A caller creates a handle, sets a callback and starts it, then calls usb_process on
 * its own thread to receive events.
 */
#include "updater_api.h"
#include "usb/usb_detect.h"

struct CUsbDetector {
    // The back end is chosen once per handle, at construction, by MakeVolumeBackend.
    updater::UsbDetect detect{updater::MakeVolumeBackend()};
};

// Any exception while building the handle, including one from the back end, yields null.
QUENMAR_C_API CUsbDetector* usb_create(void) try { return new CUsbDetector; } catch (...) {
    return nullptr;
}

QUENMAR_C_API void usb_destroy(CUsbDetector* handle) try { delete handle; } catch (...) {
}

QUENMAR_C_API void usb_start(CUsbDetector* handle) try {
    if (handle != nullptr)
        handle->detect.Start();
} catch (...) {
}

QUENMAR_C_API void usb_process(CUsbDetector* handle) try {
    if (handle != nullptr)
        handle->detect.ProcessQueue();
} catch (...) {
}

QUENMAR_C_API void usb_stop(CUsbDetector* handle) try {
    if (handle != nullptr)
        handle->detect.Stop();
} catch (...) {
}

QUENMAR_C_API void usb_set_callback(CUsbDetector* handle, void (*callback)(int event)) try {
    if (handle != nullptr)
        handle->detect.SetCallback(callback);
} catch (...) {
}

// A null path is refused inside Unmount, so it returns 0 here as well.
QUENMAR_C_API int usb_unmount(CUsbDetector* handle, const char* path) try {
    return handle != nullptr && handle->detect.Unmount(path) ? 1 : 0;
} catch (...) {
    return 0;
}

QUENMAR_C_API int usb_count(CUsbDetector* handle) try {
    return handle != nullptr ? handle->detect.Count() : 0;
} catch (...) {
    return 0;
}

// The string stays owned by the handle and is valid until the next usb_count or usb_destroy.
QUENMAR_C_API const char* usb_get(CUsbDetector* handle, int index) try {
    return handle != nullptr ? handle->detect.Get(index) : nullptr;
} catch (...) {
    return nullptr;
}
