#pragma once

#include "background_process.h"

namespace bench {

// A D-Bus session bus of the bench's own, as a desktop session has: without one,
// every Qt program asks libdbus to launch a bus at start, which no user's desktop
// pays. Its address goes into this process's environment, so the programs started
// from here use it. Ended by the destructor.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();

private:
    BackgroundProcess daemon_;
};

}  // namespace bench
