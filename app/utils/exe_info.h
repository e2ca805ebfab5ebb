#pragma once

#include <QString>

namespace quenmar {

// Reads the version resource of a Windows executable stored on a device.
class ExeInfo {
public:
    virtual ~ExeInfo() = default;

    // True when the file's version resource was read.
    virtual bool load(const QString& path) = 0;
    // The product version of the last successful load; empty before one.
    virtual QString productNumber() const = 0;
};

}  // namespace quenmar
