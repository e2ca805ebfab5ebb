#pragma once

#include "bridge/native_types.h"

namespace quenmar {

// Called by the native watcher from inside usb_process with 1 (mounted) or 0 (unmounted).
using NativeUsbEventCallback = void (*)(int event);

// The usb_ functions of the native library, bound once by name.
class UsbDetectorLinks {
public:
    explicit UsbDetectorLinks(void* library);

    CUsbDetector* (*const create)();
    void (*const destroy)(CUsbDetector*);
    void (*const start)(CUsbDetector*);
    void (*const process)(CUsbDetector*);
    void (*const stop)(CUsbDetector*);
    void (*const setCallback)(CUsbDetector*, NativeUsbEventCallback);
    int (*const unmount)(CUsbDetector*, const char* path);
    int (*const count)(CUsbDetector*);
    const char* (*const get)(CUsbDetector*, int index);
};

}  // namespace quenmar
