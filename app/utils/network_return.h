#pragma once

#include "toolkit/value_notifier.h"

namespace quenmar {

// Tells when the system reports the network back, so that work which could not
// reach its server is tried at once instead of at its next back-off. Where the
// system offers no network information, it never tells, and the back-off alone
// brings the work back.
class NetworkReturn {
public:
    // Listeners hear of each return; listening starts the watch.
    static toolkit::Listenable& returns();
    // What the system does when the network comes back: for tests, and for a system
    // whose return is known otherwise.
    static void announce();
};

}  // namespace quenmar
