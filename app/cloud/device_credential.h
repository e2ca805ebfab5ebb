#pragma once

#include <QByteArray>
#include <QString>

namespace quenmar {

// The opaque credential a device volume carries for the cloud sign-in: its bytes and
// the file name they are sent under.
struct DeviceCredential {
    QString name;
    QByteArray bytes;

    bool operator==(const DeviceCredential&) const = default;
};

}  // namespace quenmar
