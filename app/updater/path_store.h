#pragma once

#include <QString>
#include <QUrl>

namespace quenmar {

struct ApplicationPaths;

// Where the application keeps its own files. Decides between the Windows and
// the other platforms' locations by asking the platform; creates no folders.
// A known folder that Windows lacks fails the getter with an error.
class PathStore {
public:
    PathStore() = delete;

    // Windows: the program-data known folder; elsewhere the application-support
    // folder, which is also the application data folder.
    static QString support();
    // The application data folder: support, plus the maker and product folders
    // on Windows.
    static QString applicationData();
    static QString settings();
    // On Windows inside a "Logs" folder of the application data folder.
    static QString log();
    static QString uploadHistory();
    static QString pidLock();
    static QString activate();
    static QString temp();
    // The user's runtime folder as the session names it; empty when it names none.
    static QString runtime();
    // The user's start-up folder and the shortcut in it; empty except on Windows.
    static QString startup();
    static QString startupShortcut();
    static QString exe();
    // The web address document on the maker's download server.
    static QUrl uriStore();

    // The files the application object reads and writes, from here.
    static ApplicationPaths forApplication();
};

}  // namespace quenmar
