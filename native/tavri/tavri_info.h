#pragma once

#include <cstdint>
#include <string>

namespace updater {

// The device info file "TAVRI.nav" of a Tavri-family device: model type code, serial number
// and whatever follows the header, which is written back unchanged.
class TavriInfo {
public:
    // True only for a well-formed header with a known type; type and serial change whenever
    // the header is well-formed.
    bool Load(const char* path);
    // Refuses a record of unknown type without touching the file.
    bool Save(const char* path) const;
    bool Verify() const;

    int GetType() const { return type_; }
    void SetType(int type) { type_ = type; }
    int GetSerial() const { return serial_; }
    void SetSerial(int serial) { serial_ = serial; }

private:
    std::int32_t type_ = 0;
    std::int32_t serial_ = 0;
    std::string rest_;
};

}  // namespace updater
