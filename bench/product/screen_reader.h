#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include "accessibility_bus.h"

namespace bench {

// A screen reader's part, played by the tests' accessible.py: the assistive
// technology bus and a listener to every object of the programs on it, which counts
// the events it hears. Made before the program starts; ended by the destructor.
class ScreenReader {
public:
    // environment: the display's, with the session bus.
    explicit ScreenReader(QProcessEnvironment environment);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    const AccessibilityBus& bus() const { return bus_; }
    // The events heard since listening began or since the last call.
    int heard();

private:
    AccessibilityBus bus_;
    QProcess listener_;
};

}  // namespace bench
