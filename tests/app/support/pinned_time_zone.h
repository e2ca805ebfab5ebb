#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace testing_support {

// Sets the process's local time zone for its lifetime (TZ, as the C library and Qt
// read it) and restores the previous one after.
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~PinnedTimeZone() {
        if (had_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }
    PinnedTimeZone(const PinnedTimeZone&) = delete;
    PinnedTimeZone& operator=(const PinnedTimeZone&) = delete;

private:
    bool had_;
    QByteArray previous_;
};

}  // namespace testing_support
