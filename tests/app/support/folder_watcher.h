#pragma once

#include <QString>

namespace testing_support {

// The folder back end of the native watcher: every sub-folder of folder is a mounted
// volume, and an eject moves it into the hidden ".ejected". The library reads the
// environment when the process's watcher is created, so a fresh one is made for each
// test (and dropped after it, with the callback that holds the test's members).
class FolderWatcher {
public:
    explicit FolderWatcher(const QString& folder);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;
};

}  // namespace testing_support
