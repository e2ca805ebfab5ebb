#pragma once

#include <QString>

namespace bench {

// Starts the simulator with a 64 MiB installer and a 256 MiB map, runs every
// scenario in a child process of this program, counts the requests the
// simulator received for each one (status reports included) and prints the table.
class Coordinator {
public:
    explicit Coordinator(QString program) : program_(std::move(program)) {}
    int run();

private:
    QString program_;
};

}  // namespace bench
