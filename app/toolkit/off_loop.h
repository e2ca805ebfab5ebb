#pragma once

#include <functional>

namespace toolkit {

// Runs work on a thread of Qt's pool, then, on a later turn of the event loop,
// then with its result, in the error zone. Only for a system call that may block
// for long on a slow device (a flush), so that it never holds the loop; work
// touches nothing that the loop uses meanwhile. An error of work reaches the
// error zone and then does not run.
void offLoop(std::function<bool()> work, std::function<void(bool)> then);

}  // namespace toolkit
