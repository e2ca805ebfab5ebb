#include "virtual_display.h"

namespace bench {

VirtualDisplay::VirtualDisplay() {
    // The server writes its display number once it accepts clients. Without a reset
    // when the last client leaves, the next program never meets a server starting over.
    const QByteArray number = server_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    name_ = QLatin1Char(':') + QString::fromLatin1(number);
}

}  // namespace bench
