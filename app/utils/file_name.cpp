#include "utils/file_name.h"

namespace quenmar {

bool isSafeFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    static const QString refused = QStringLiteral("\"*/:<>?\\|");
    for (const QChar character : name) {
        if (character.unicode() < 0x20 || refused.contains(character))
            return false;
    }
    return true;
}

}  // namespace quenmar
