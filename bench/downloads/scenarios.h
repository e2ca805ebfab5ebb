#pragma once

#include <QString>
#include <QStringList>

namespace bench {

// The paths the simulator serves for the bench, and their sizes.
inline constexpr const char* installerPath = "/tavri_all/UpdateTavri.exe";
inline constexpr qint64 installerSize = qint64(64) << 20;
inline constexpr const char* mapPath = "/maps/bench.map";
inline constexpr qint64 mapSize = qint64(256) << 20;

// One measurement, run in a process of its own so that its peak memory is its own.
// It prints one result line when the measured work has ended, then lets what it
// started in the background (status reports) finish until its standard input
// closes, and prints the peak memory once more.
class Scenarios {
public:
    static QStringList names();
    // Runs the named scenario against the servers of serversFile, in the folder
    // work; returns the process exit code.
    static int run(const QString& name, const QString& serversFile, const QString& work);
};

}  // namespace bench
