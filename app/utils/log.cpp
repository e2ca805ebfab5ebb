#include "utils/log.h"

#include <algorithm>
#include <cstdio>

#include "toolkit/completer.h"

namespace quenmar {

namespace {

// Control characters (C0) as visible escapes, so a message from outside (a volume
// name, a server's error) cannot start a forged line of its own.
QString escapeControls(const QString& message) {
    const auto isControl = [](QChar c) { return c.unicode() < 0x20; };
    if (std::none_of(message.begin(), message.end(), isControl))
        return message;
    QString escaped;
    escaped.reserve(message.size() + 8);
    for (const QChar c : message) {
        if (!isControl(c))
            escaped += c;
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

}  // namespace

void Logger::emoji(const QString& marker, const QString& message) {
    const QString line = marker + QLatin1Char(' ') + escapeControls(message);
    // One write: stdout's lock keeps a line from another thread whole.
    const QByteArray printed = line.toUtf8() + '\n';
    std::fwrite(printed.constData(), 1, static_cast<size_t>(printed.size()), stdout);
    std::fflush(stdout);
    // The hook (the log file) lives on the loop: a line of work on another thread
    // reaches it there, on a later turn.
    if (!toolkit::onLoopThread()) {
        toolkit::postToLoop([this, line] { handOn(line); });
        return;
    }
    handOn(line);
}

void Logger::handOn(const QString& line) {
    if (onLog)
        onLog(line);
}

Logger& log() {
    static Logger logger;
    return logger;
}

}  // namespace quenmar
