#pragma once

#include <QString>

#include "sim/maker_content.h"

namespace quenmar::sim {
class Simulator;
}

namespace bench {

// The large files that the download figures serve, written once under a folder
// that both file servers take as their root (the simulator reads them from there,
// nginx serves the folder).
class ServedFiles {
public:
    // Writes the 64 MiB installer, and the 256 MiB map when asked, under root.
    ServedFiles(const QString& root, bool withMap);

    const QString& root() const { return root_; }
    // The simulator's content with the downloads served from these files.
    quenmar::sim::MakerContent content() const;

    // A copy of the simulator's servers file at path with the download server
    // replaced by url (nginx serving root); the simulator stays every other server.
    static QString serversFileWithDownloads(const quenmar::sim::Simulator& simulator, const QString& url,
                                            const QString& path);

private:
    QString root_;
    bool withMap_;
};

}  // namespace bench
