#pragma once

#include <QStringList>

#include "utils/log.h"

namespace testing_support {

// Collects the log lines ("<marker> <message>") written during its lifetime.
class LogCapture {
public:
    LogCapture() {
        quenmar::log().onLog = [this](const QString& line) { lines.append(line); };
    }
    ~LogCapture() { quenmar::log().onLog = nullptr; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const QString& line) const { return lines.contains(line); }

    QStringList lines;
};

}  // namespace testing_support
