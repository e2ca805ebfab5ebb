#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <vector>

namespace bench {

// One reader given one hostile input. plant puts the input in a fresh folder
// (not measured); read runs the reader on it on the event loop (measured).
struct HostileCase {
    QString reader;
    QString input;
    std::function<void(const QString& folder)> plant;
    std::function<QCoro::Task<>(const QString& folder)> read;
};

// The cases of each area; main runs them all, or those whose reader names contain
// the words given on the command line.
std::vector<HostileCase> jsonCases();

}  // namespace bench
