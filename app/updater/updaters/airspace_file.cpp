/*
 * Turns listing lines into dated airspace files and keeps the newest file of each area. parse
 * takes the last path segment, lower-cases and trims it, checks it, and then reads the year, month
 * and day after the last underscore. parseAirspaces hands each file that parses to
 * AirspaceMap::keepNewest, so later lines replace earlier ones only when they carry a later date.
 */
#include "updater/updaters/airspace_file.h"

#include <algorithm>

#include "updater/updaters/airspace_map.h"
#include "utils/file_name.h"
#include "utils/log.h"

namespace quenmar {

namespace {

// Characters that would turn a name into another path or a broken file name on
// some system, or into an odd log line.
bool isUnsafeName(const QString& name) {
    return std::ranges::any_of(name, [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control;
    });
}

// Accepts ASCII digits only, so a sign, a space or an empty field makes the date malformed.
std::optional<int> number(const QString& text) {
    if (text.isEmpty() ||
        !std::ranges::all_of(text, [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    return text.toInt();
}

// Returns nullopt so that parse can log and reject in a single return.
std::nullopt_t malformed(const QString& what, const QString& name) {
    log().emoji(marker::updaters, QStringLiteral("Error: bad airspace %1 (%2)").arg(what, name));
    return std::nullopt;
}

}  // namespace

std::optional<AirspaceFile> AirspaceFile::parse(const QString& line) {
    // Without a slash, lastIndexOf gives -1 and the whole line is used. For example,
    // "maps/Alps_2024-03-01.cub " becomes "alps_2024-03-01.cub".
    const QString name = line.mid(line.lastIndexOf(QLatin1Char('/')) + 1).toLower().trimmed();
    if (!name.endsWith(QStringLiteral(".cub")))
        return std::nullopt;
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    // An underscore that is missing (-1) or leading (0) would leave the area empty.
    if (underscore <= 0 || isUnsafeName(name) || !isSafeFileName(name))
        return malformed(QStringLiteral("name"), name);
    const qsizetype firstDash = name.indexOf(QLatin1Char('-'), underscore);
    const qsizetype secondDash = name.indexOf(QLatin1Char('-'), firstDash + 1);
    // For "alps_2024-03-01.cub": underscore 4, year "2024" from position 5, first dash 9, month
    // "03", second dash 12, day "01".
    const std::optional<int> year = number(name.mid(underscore + 1, 4));
    const std::optional<int> month = number(name.mid(firstDash + 1, 2));
    const std::optional<int> day = number(name.mid(secondDash + 1, 2));
    // Months and days out of range carry over: month 13 of 2020 is January 2021.
    const QDate date = year && month && day ? QDate(*year, 1, 1).addMonths(*month - 1).addDays(*day - 1) : QDate();
    if (!date.isValid())
        return malformed(QStringLiteral("date format"), name);
    // The area is everything before the last underscore, "alps" in the example.
    return AirspaceFile{name, name.left(underscore), QDateTime(date, QTime(0, 0), Qt::UTC)};
}

AirspaceMap parseAirspaces(const QStringList& lines) {
    AirspaceMap newest;
    for (const QString& line : lines) {
        if (std::optional<AirspaceFile> file = AirspaceFile::parse(line))
            newest.keepNewest(std::move(*file));
    }
    return newest;
}

}  // namespace quenmar
