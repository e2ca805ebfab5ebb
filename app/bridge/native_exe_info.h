#pragma once

#include "bridge/native_types.h"
#include "utils/exe_info.h"

namespace quenmar {

// The executable version reader of the native library. Owns one native record.
class NativeExeInfo : public ExeInfo {
public:
    NativeExeInfo();
    ~NativeExeInfo() override;
    NativeExeInfo(const NativeExeInfo&) = delete;
    NativeExeInfo& operator=(const NativeExeInfo&) = delete;

    bool load(const QString& path) override;
    QString productNumber() const override;

private:
    CWineApi* const handle_;
};

}  // namespace quenmar
