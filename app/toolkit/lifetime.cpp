/*
 * Turns an expired watch into a Gone error naming the object.
 */
#include "toolkit/lifetime.h"

namespace toolkit {

void Lifetime::Watch::check() const {
    if (isOver())
        throw Gone(QStringLiteral("%1 is gone").arg(QLatin1String(what_)));
}

}  // namespace toolkit
