#pragma once

#include "bridge/native_types.h"
#include "utils/tavri_info_interface.h"

namespace quenmar {

// The device info record of the native library. Owns one native record.
class NativeTavriInfo : public TavriInfoInterface {
public:
    NativeTavriInfo();
    ~NativeTavriInfo() override;
    NativeTavriInfo(const NativeTavriInfo&) = delete;
    NativeTavriInfo& operator=(const NativeTavriInfo&) = delete;

    bool load(const QString& path) override;
    bool save(const QString& path) override;

    int type() const override;
    void setType(int type) override;
    int serial() const override;
    void setSerial(int serial) override;

private:
    CTavriInfo* const handle_;
};

}  // namespace quenmar
