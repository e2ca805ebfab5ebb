#include "session_bus.h"

#include <QtGlobal>

namespace bench {

SessionBus::SessionBus() {
    // It warns that it may not raise its descriptor limit; it runs well without.
    const QByteArray address = daemon_.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")}, true);
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
}

SessionBus::~SessionBus() { qunsetenv("DBUS_SESSION_BUS_ADDRESS"); }

}  // namespace bench
