#pragma once

#include "bridge/exe_links.h"
#include "bridge/tavri_info_links.h"
#include "bridge/usb_detector_links.h"
#include "bridge/wine_api_links.h"

namespace quenmar {

// The process-wide bindings. Each is made on first use and kept until the process
// ends; a failed binding raises to that first user and is tried again by the next.
class NativeLib {
public:
    static UsbDetectorLinks& usbLinks();
    static TavriInfoLinks& tavriInfoLinks();
    static WineApiLinks& wineLinks();
    static ExeLinks& exeLinks();

private:
    // The native device-access library.
    static void* _lib();
    // Where the runner's functions are found: on Windows the executable's own file,
    // elsewhere the running process.
    static void* _exe();
};

}  // namespace quenmar
