/*
 * Builds and reads back the two hidden names a file is staged under: a write's, ending in eight
 * hexadecimal digits and "~", and a download's, ending in ".part~". Parsing tells the two apart by
 * their endings alone.
 */
#include "utils/staged_name.h"

#include <algorithm>

namespace quenmar {

namespace {

constexpr qsizetype kTagDigits = 8;
const QString kDownloadEnd = QStringLiteral(".part~");

// Only lowercase hexadecimal digits pass, which is what QString::number gives in base 16.
bool isTag(QStringView text) {
    return text.size() == kTagDigits &&
           std::ranges::all_of(text, [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

}  // namespace

QString writeStagedName(const QString& target, quint32 tag) {
    return QLatin1Char('.') + target + QLatin1Char('.') + QString::number(tag, 16).rightJustified(kTagDigits, u'0') +
           QLatin1Char('~');
}

QString downloadStagedName(const QString& target) { return QLatin1Char('.') + target + kDownloadEnd; }

std::optional<StagedName> parseStagedName(const QString& name) {
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1Char('~')))
        return std::nullopt;
    const QStringView inner = QStringView(name).sliced(1, name.size() - 2);
    // The target is never empty: "." + "" + ".part~" is no download's.
    if (name.size() > kDownloadEnd.size() + 1 && name.endsWith(kDownloadEnd))
        return StagedName{StagedName::Kind::download, name.sliced(1, name.size() - 1 - kDownloadEnd.size())};
    // For ".map.img.0000002a~", inner is "map.img.0000002a" (16 characters), so dot is 7.
    // Requiring dot > 0 keeps the target from being empty.
    const qsizetype dot = inner.size() - kTagDigits - 1;
    if (dot > 0 && inner[dot] == u'.' && isTag(inner.sliced(dot + 1)))
        return StagedName{StagedName::Kind::write, inner.first(dot).toString()};
    return std::nullopt;
}

}  // namespace quenmar
