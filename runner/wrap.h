#pragma once

#include <QMainWindow>

// The runner's six exported functions, found by App with dlsym in the running
// process. They run on App's thread, which here is the GUI thread as well.
extern "C" {
int answer_to_everything(void);
void answer_callback(void (*callback)(void));
const char* arguments(void);
int create_link(const char* linkPath, const char* targetPath, const char* arguments, const char* workingFolder,
                const char* description);
int bring_to_front(void);
int minimize(void);
}

namespace runner {
// The window the exports act on; null until the main window has woken.
void setMainWindow(QMainWindow* window);
// The command line after the program name, as one text.
void setArguments(int argc, char** argv);
}  // namespace runner
