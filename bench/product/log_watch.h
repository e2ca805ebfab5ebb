#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

// A program's log file, read as the program appends to it.
class LogWatch {
public:
    explicit LogWatch(QString path) : path_(std::move(path)) {}

    // Whether what the program has logged so far holds text.
    bool has(const QByteArray& text) { return logged().contains(text); }
    // How often it does.
    qsizetype count(const QByteArray& text) { return logged().count(text); }

private:
    const QByteArray& logged();

    QString path_;
    QByteArray read_;
};

}  // namespace bench
