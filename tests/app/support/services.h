#pragma once

namespace testing_support {

// Runs the loop until no request has been under way for a few turns.
bool networkQuiet();

// Lets go of every registered service once no request is under way: the logger
// lets go of the log file and the process's volume watcher (made anew by the next
// start-up) of the device manager, so that the registry's reset ends them all.
void releaseServices();

}  // namespace testing_support
