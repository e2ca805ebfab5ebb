#pragma once

#include <string>

namespace quenmar::sim {

// A short IGC flight log as an instrument records it; index numbers the flights of a device.
struct FlightLog {
    static std::string fileName(int serial, int index);
    static std::string igc(int serial, int index);
};

}  // namespace quenmar::sim
