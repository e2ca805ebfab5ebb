#pragma once

#include <QStringList>
#include <functional>

#include "utils/log.h"

namespace testing_support {

// Collects the log lines ("<marker> <message>") written during its lifetime and
// can react to each one as it is written.
class LogCapture {
public:
    LogCapture() {
        quenmar::log().onLog = [this](const QString& line) {
            lines.append(line);
            if (onLine)
                onLine(line);
        };
    }
    ~LogCapture() { quenmar::log().onLog = nullptr; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const QString& line) const { return lines.contains(line); }
    // Index of the first line that starts with prefix, -1 when none.
    qsizetype indexOf(const QString& prefix) const {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                return i;
        return -1;
    }

    QStringList lines;
    std::function<void(const QString& line)> onLine;
};

}  // namespace testing_support
