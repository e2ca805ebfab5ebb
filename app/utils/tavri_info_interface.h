#pragma once

#include <QString>

namespace quenmar {

// The device info record of a Tavri volume ("TAVRI.nav"): its model code and serial.
class TavriInfoInterface {
public:
    virtual ~TavriInfoInterface() = default;

    // True when the file holds a device info record with a known model code.
    virtual bool load(const QString& path) = 0;
    virtual bool save(const QString& path) = 0;

    virtual int type() const = 0;
    virtual void setType(int type) = 0;
    virtual int serial() const = 0;
    virtual void setSerial(int serial) = 0;
};

}  // namespace quenmar
