#pragma once

#include <QString>
#include <functional>

namespace quenmar {

enum class LogLevel { info, debug };

// One process-wide logger: a line is a marker, one blank and the message, whose
// control characters are written as escapes ("\n", "\x1b"), so a message is
// always one line. It is printed and handed to the output hook (the log file) at
// once; no levels, no filtering, no buffering. A line written on another thread
// than the loop's is printed at once and handed to the hook on the loop.
class Logger {
public:
    LogLevel level = LogLevel::debug;
    std::function<void(const QString& line)> onLog;

    void emoji(const QString& marker, const QString& message);

private:
    void handOn(const QString& line);
};

// The global logger, created on first use and never replaced.
Logger& log();

namespace marker {
inline const QString crash = QStringLiteral("💥");
inline const QString start = QStringLiteral("✨");
inline const QString usb = QStringLiteral("🔌");
inline const QString devices = QStringLiteral("📱");
inline const QString updaters = QStringLiteral("🔄");
inline const QString cloud = QStringLiteral("☁️");
inline const QString mail = QStringLiteral("📧");
inline const QString news = QStringLiteral("📰");
}  // namespace marker

// A line of the updaters, the marker most of the engine writes with.
inline void logUpdaters(const QString& message) { log().emoji(marker::updaters, message); }

}  // namespace quenmar
