#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "utils/log.h"

namespace testing_support {

// Collects the log lines of one test (without their marker) and can react to
// one as it is written; the logger's hook is restored afterwards.
class LogLines {
public:
    LogLines() {
        quenmar::log().onLog = [this](const QString& line) {
            const QString message = line.section(QLatin1Char(' '), 1);
            lines.append(message);
            if (onLine)
                onLine(message);
        };
    }
    ~LogLines() { quenmar::log().onLog = nullptr; }

    bool contains(const QString& message) const { return lines.contains(message); }
    // Index of the first line that starts with prefix, -1 when none.
    qsizetype indexOf(const QString& prefix) const {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                return i;
        return -1;
    }

    QStringList lines;
    std::function<void(const QString& message)> onLine;
};

}  // namespace testing_support
