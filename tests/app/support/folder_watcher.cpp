/*
 * Points the native USB detector at a test folder through QUENMAR_VOLUMES_DIR for the watcher's
 * lifetime, resetting the detector after each change of the variable.
 */
#include "support/folder_watcher.h"

#include <gtest/gtest.h>

#include "bridge/native_usb_detector.h"

namespace testing_support {

FolderWatcher::FolderWatcher(const QString& folder) {
    EXPECT_TRUE(qputenv("QUENMAR_VOLUMES_DIR", folder.toUtf8()));
    quenmar::NativeUsbDetector::reset();
}

FolderWatcher::~FolderWatcher() {
    quenmar::NativeUsbDetector::reset();
    qunsetenv("QUENMAR_VOLUMES_DIR");
}

}  // namespace testing_support
