/*
 * Accepts an address only when it parses strictly, has a host, and is either https or http to a
 * loopback host.
 */
#include "utils/web_address.h"

#include <QHostAddress>
#include <QUrl>

namespace quenmar {

namespace {
bool isLoopbackHost(const QString& host) {
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}
}  // namespace

bool isAcceptedWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == QLatin1String("https") ||
           (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()));
}

}  // namespace quenmar
