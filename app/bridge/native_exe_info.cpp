/*
 * Wraps one native wine_ record for this object's life: created in the constructor, destroyed in
 * the destructor, and copying is deleted so it is destroyed once.
 */
#include "bridge/native_exe_info.h"

#include "bridge/native_lib.h"
#include "utils/native_loader.h"

namespace quenmar {

NativeExeInfo::NativeExeInfo() : handle_(NativeLib::wineLinks().create()) {}

NativeExeInfo::~NativeExeInfo() { NativeLib::wineLinks().destroy(handle_); }

bool NativeExeInfo::load(const QString& path) {
    // The path goes as UTF-8; only an answer of 1 counts as loaded.
    return NativeLib::wineLinks().load(handle_, path.toUtf8().constData()) == 1;
}

QString NativeExeInfo::productNumber() const {
    return copyNativeText(NativeLib::wineLinks().getProductNumber(handle_));
}

}  // namespace quenmar
