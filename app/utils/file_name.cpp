/*
 * Checks file names handed out by a server, or repairs them, so that they stay one component
 * inside a device folder.
 */
#include "utils/file_name.h"

#include <algorithm>

namespace quenmar {

namespace {

bool isRefused(QChar character) {
    static const QString refused = QStringLiteral("\"*/:<>?\\|");
    // Every code below 0x20 (the control characters) counts as refused, as do the listed
    // punctuation marks.
    return character.unicode() < 0x20 || refused.contains(character);
}

bool isComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           name.toUtf8().size() <= kMostFileNameBytes;
}

}  // namespace

bool isSafeFileName(const QString& name) { return isComponent(name) && std::ranges::none_of(name, isRefused); }

std::optional<QString> toSafeFileName(const QString& name) {
    QString safe = name;
    std::ranges::replace_if(safe, isRefused, QChar(u'_'));
    return isComponent(safe) ? std::optional<QString>(safe) : std::nullopt;
}

bool isInsideFolder(const QString& path, const QString& folder) {
    // A slash is added before the prefix test, so folder "/a/b" does not hold "/a/bc".
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

}  // namespace quenmar
