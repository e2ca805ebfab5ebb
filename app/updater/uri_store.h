#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include "utils/json_value.h"

namespace quenmar {

// Six web addresses the maker can change without a release: read from a small
// document on the download server at start, each falling back to a built-in
// address on the configured servers. Read-only afterwards.
class UriStore {
public:
    QString installerOnWindows;
    QString installerOnMac;
    QString pairingInfo;
    QString mailInfo;
    QString helpInfo;
    QString repairInfo;

    // Fetches the document at address and builds the store from it; never fails.
    static QCoro::Task<UriStore> fromUri(const QUrl& address);
    // An address is taken from the document only when it is https (or http on a
    // loopback host); any other value gives that key's built-in address.
    static UriStore _fromJson(const ordered_json& json);
    ordered_json toJson() const;
};

}  // namespace quenmar
