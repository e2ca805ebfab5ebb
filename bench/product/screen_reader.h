#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <optional>

namespace bench {

// A screen reader's part, played by the tests' accessible.py: the assistive
// technology bus on the session bus, as a desktop starts it, and a listener to every
// object of the programs on it, which counts the events it hears. Made before the
// program starts; ended by the destructor.
class ScreenReader {
public:
    // environment: the display's, with the session bus.
    explicit ScreenReader(QProcessEnvironment environment);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The events heard since listening began or since the last call.
    int heard();
    // Where the control at path ("Firmware/UPDATE") is on the screen; nullopt while
    // it is not shown.
    std::optional<QRect> find(const QString& path) const;

private:
    QProcessEnvironment environment_;
    QProcess bus_;
    QProcess listener_;
};

}  // namespace bench
