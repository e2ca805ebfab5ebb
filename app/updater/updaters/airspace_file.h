#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace quenmar {

class AirspaceMap;

// One dated airspace file, named <area>_<YYYY>-<MM>-<DD>.cub.
struct AirspaceFile {
    QString name;    // lower-cased and trimmed
    QString area;    // the name before its last "_"
    QDateTime date;  // midnight UTC of the date in the name

    // The file named by the last path segment of line; absent, with a log line for a
    // malformed name, when it is not one. Names that are no .cub files are skipped
    // silently; names that cannot be both a file name and a URL segment are malformed.
    static std::optional<AirspaceFile> parse(const QString& line);

    bool operator==(const AirspaceFile& other) const = default;
};

// The newest file of each area among lines, areas in the order first seen; of two
// files with one date the first stays.
AirspaceMap parseAirspaces(const QStringList& lines);

}  // namespace quenmar
