#include "utils/network.h"

#include <QCoreApplication>

#include "toolkit/error.h"

namespace quenmar {

QNetworkAccessManager& network() {
    // Owned by the application object, so it goes before the event loop does.
    static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

QNetworkRequest identityRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("accept-encoding", "identity");
    return request;
}

void AbortReply::operator()(QNetworkReply* reply) const {
    // Only the listeners of the reply's own signals go: the reply's inner
    // connections carry the abort to Qt's network thread, which otherwise keeps
    // the connection open and the transfer going.
    QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
    QObject::disconnect(reply, &QNetworkReply::readyRead, nullptr, nullptr);
    QObject::disconnect(reply, &QNetworkReply::metaDataChanged, nullptr, nullptr);
    reply->abort();
    reply->deleteLater();
}

int httpStatus(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

void throwIfUnanswered(const QNetworkReply& reply) {
    if (reply.error() != QNetworkReply::NoError && httpStatus(reply) == 0)
        throw toolkit::Error(reply.errorString());
}

}  // namespace quenmar
