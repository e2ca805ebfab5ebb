/*
 * Produces a device's IGC flight logs and their file names from the serial and the flight index
 * alone, with no randomness, so each pair always gives the same bytes. Lines end in CR LF.
 */
#include "sim/flight_log.h"

#include <cstdio>

namespace quenmar::sim {

namespace {

// Days run 1 to 28 and repeat: index 0 and index 28 both give day 1.
int dayOf(int index) { return 1 + index % 28; }

}  // namespace

std::string FlightLog::fileName(int serial, int index) {
    char name[64];
    // Serial 1234567 and index 2 give day 03, serial part 34567 and flight number 03.
    std::snprintf(name, sizeof name, "2021-06-%02d-XQM-%05d-%02d.IGC", dayOf(index), serial % 100000, index + 1);
    return name;
}

std::string FlightLog::igc(int serial, int index) {
    char line[128];
    std::string text;
    std::snprintf(line, sizeof line, "AXQM%05d\r\nHFDTEDATE:%02d0621,%02d\r\n", serial % 100000, dayOf(index),
                  index + 1);
    text += line;
    text += "HFPLTPILOTINCHARGE:Sim Pilot\r\nHFGTYGLIDERTYPE:Quenmar Test\r\nHFGIDGLIDERID:D-QSIM\r\n";
    // Each later flight is longer: index 0 has 40 fixes and index 2 has 70.
    const int fixes = 40 + 15 * index;
    for (int i = 0; i < fixes; ++i) {
        // Fixes are 4 seconds apart from 12:00:00, so fix 900 falls at 13:00:00.
        const int seconds = 12 * 3600 + i * 4;
        // The altitude stays between 1200 and 2099, and the second altitude field is always 25
        // higher.
        const int altitude = 1200 + (i * 37 + index * 11) % 900;
        std::snprintf(line, sizeof line, "B%02d%02d%02d47%05dN011%05dEA%05d%05d\r\n", seconds / 3600, seconds / 60 % 60,
                      seconds % 60, (10000 + i * 13) % 60000, (20000 + i * 17) % 60000, altitude, altitude + 25);
        text += line;
    }
    text += "GQUENMARSIMULATEDSIGNATURE\r\n";
    return text;
}

}  // namespace quenmar::sim
