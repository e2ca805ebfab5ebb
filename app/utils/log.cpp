#include "utils/log.h"

#include <cstdio>

namespace quenmar {

void Logger::emoji(const QString& marker, const QString& message) {
    const QString line = marker + QLatin1Char(' ') + message;
    const QByteArray printed = line.toUtf8();
    std::fwrite(printed.constData(), 1, static_cast<size_t>(printed.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (onLog)
        onLog(line);
}

Logger& log() {
    static Logger logger;
    return logger;
}

}  // namespace quenmar
