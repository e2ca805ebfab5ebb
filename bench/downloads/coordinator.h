#pragma once

#include <QString>

namespace bench {

// Starts the simulator with a 64 MiB installer and a 256 MiB map, runs every
// scenario in a child process of this program, counts the requests received for
// each one (status reports included) and prints the table; then, when nginx is
// installed, the same table with nginx serving the files.
class Coordinator {
public:
    explicit Coordinator(QString program) : program_(std::move(program)) {}
    int run();

private:
    QString program_;
};

}  // namespace bench
