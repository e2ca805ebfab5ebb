#include "bridge/usb_detector_links.h"

#include "utils/native_loader.h"

namespace quenmar {

// Members are initialised in declaration order, which is the order of the look-ups.
UsbDetectorLinks::UsbDetectorLinks(void* library)
    : create(lookupNativeFunction<CUsbDetector*()>(library, "usb_create")),
      destroy(lookupNativeFunction<void(CUsbDetector*)>(library, "usb_destroy")),
      start(lookupNativeFunction<void(CUsbDetector*)>(library, "usb_start")),
      process(lookupNativeFunction<void(CUsbDetector*)>(library, "usb_process")),
      stop(lookupNativeFunction<void(CUsbDetector*)>(library, "usb_stop")),
      setCallback(lookupNativeFunction<void(CUsbDetector*, NativeUsbEventCallback)>(library, "usb_set_callback")),
      unmount(lookupNativeFunction<int(CUsbDetector*, const char*)>(library, "usb_unmount")),
      count(lookupNativeFunction<int(CUsbDetector*)>(library, "usb_count")),
      get(lookupNativeFunction<const char*(CUsbDetector*, int)>(library, "usb_get")) {}

}  // namespace quenmar
