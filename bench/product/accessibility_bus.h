#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace bench {

// The assistive technology bus on the session bus, as a desktop starts it, and the
// tests' accessible.py to find and press the controls of the programs on it, as a
// screen reader does. Made before the program starts; ended by the destructor.
class AccessibilityBus {
public:
    // environment: the display's, with the session bus.
    explicit AccessibilityBus(QProcessEnvironment environment);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    const QProcessEnvironment& environment() const { return environment_; }
    // Where the control at path ("Firmware/UPDATE") is on the screen; nullopt while
    // it is not shown.
    std::optional<QRect> find(const QString& path) const;
    // Where it is once it shows; throws when it does not within limit.
    QRect findShown(const QString& path, std::chrono::seconds limit = std::chrono::seconds(120)) const;
    // Presses the control at path, or picks item in the drop-down list at path, once
    // it shows; throws when it does not within limit.
    void press(const QString& path, std::chrono::seconds limit = std::chrono::seconds(60)) const;
    void choose(const QString& path, const QString& item, std::chrono::seconds limit = std::chrono::seconds(60)) const;

private:
    // accessible.py with arguments until it succeeds; throws after limit.
    void act(const QStringList& arguments, std::chrono::seconds limit) const;

    QProcessEnvironment environment_;
    QProcess bus_;
};

}  // namespace bench
