#pragma once

namespace bench {

// The airport archive, the airspace list and the news feed at the caps the program
// holds them to, served by the simulator and taken in by the real updaters on the
// loop: the time each took, the longest the loop was held meanwhile and the peak
// resident memory of the process. Each case runs in a process of its own, this
// program started again with "--served" and the case's number.
void runBoundedInputs();
int runBoundedInput(int index);

}  // namespace bench
