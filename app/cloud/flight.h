#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "utils/date_time.h"

namespace quenmar {

// One flight log file of a device: its name, its last change and, when loaded, its
// bytes and their hash.
class Flight {
public:
    // The regular file at path (a link is none), with its bytes when loadContent;
    // null when it cannot be read. The volume's files are read through the guarded
    // door, up to the flight cap.
    static std::optional<Flight> fromFile(const QString& path, bool loadContent = false);

    Flight(QString filename, std::optional<QByteArray> content, DateTime modified);

    QString filename;
    std::optional<QByteArray> content;
    // Local time.
    DateTime modified;

    // The SHA-256 of the content in standard Base64 without "=", worked out on
    // first use; absent without content.
    std::optional<QString> hash() const;

private:
    mutable std::optional<QString> hash_;
};

}  // namespace quenmar
