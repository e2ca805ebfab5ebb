/*
 * Wraps one native tavri_info record: the constructor creates it, the destructor destroys it, and
 * each accessor forwards to the matching bound function with that handle. Copying is deleted so
 * the record is destroyed only once. Load and save pass the path as UTF-8 and succeed only when
 * the library answers 1.
 */
#include "bridge/native_tavri_info.h"

#include "bridge/native_lib.h"

namespace quenmar {

NativeTavriInfo::NativeTavriInfo() : handle_(NativeLib::tavriInfoLinks().create()) {}

NativeTavriInfo::~NativeTavriInfo() { NativeLib::tavriInfoLinks().destroy(handle_); }

bool NativeTavriInfo::load(const QString& path) {
    return NativeLib::tavriInfoLinks().load(handle_, path.toUtf8().constData()) == 1;
}

bool NativeTavriInfo::save(const QString& path) {
    return NativeLib::tavriInfoLinks().save(handle_, path.toUtf8().constData()) == 1;
}

int NativeTavriInfo::type() const { return NativeLib::tavriInfoLinks().getType(handle_); }

void NativeTavriInfo::setType(int type) { NativeLib::tavriInfoLinks().setType(handle_, type); }

int NativeTavriInfo::serial() const { return NativeLib::tavriInfoLinks().getSerial(handle_); }

void NativeTavriInfo::setSerial(int serial) { NativeLib::tavriInfoLinks().setSerial(handle_, serial); }

}  // namespace quenmar
