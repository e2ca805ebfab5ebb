#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace quenmar {

// The log file: every logged line appended with the local time. An oversized
// file is moved aside at start under "<file>.<milliseconds since the epoch>".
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
    // error and goes no further: reporting it through the logger would append again.
    void write(const QString& line);

    // The whole file as UTF-8 text; "" when it cannot be read or decoded.
    QString content() const;

    const QString& file() const { return file_; }

private:
    void rotate();

    QString file_;
    Clock clock_;
    bool toStandardError_ = false;
};

}  // namespace quenmar
