#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "utils/file_descriptor.h"

namespace quenmar {

// The log file: every logged line appended with the local time. An oversized
// file is moved aside at start under "<file>.<milliseconds since the epoch>", and
// so is anything in its place that is not a regular file (a link, a FIFO): the
// log is never written through a link nor waited on.
class LogManager {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 rotationSize = 1500000;

    // Creates the file's folder and rotates the file when it is over rotationSize
    // bytes; a failed rotation is ignored. A folder that cannot be created does
    // not stop the program: the entries then go to standard error.
    explicit LogManager(QString file, Clock clock = &QDateTime::currentDateTime);

    // Appends "<local ISO-8601 time>: <line>\n". Synchronous (open, append, flush,
    // close), so entries keep their order. A failed append is printed to standard
    // error, once until an append succeeds again, and goes no further: reporting it
    // through the logger would append again.
    void write(const QString& line);

    // The whole file as UTF-8 text; "" when it cannot be read or decoded, is not a
    // regular file or is over its cap.
    QString content() const;

    const QString& file() const { return file_; }

private:
    void rotate();
    QString rotatedName() const;
    bool moveAside() const;
    // The file opened for appending, or none with the reason in error.
    FileDescriptor openForAppend(int* error) const;

    QString file_;
    Clock clock_;
    bool toStandardError_ = false;
    bool failing_ = false;
};

}  // namespace quenmar
