// bench_downloads: how a software update, a map download and a map check compare
// with plain libcurl transfers, against the simulator on loopback.
//   bench_downloads                 runs every scenario and prints the table
//   bench_downloads --scenario NAME --servers FILE --work DIR
//                                   runs one scenario (what the table runs per child)
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

#include "coordinator.h"
#include "scenarios.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    try {
        const qsizetype scenario = arguments.indexOf(QStringLiteral("--scenario"));
        if (scenario < 0)
            return bench::Coordinator(QCoreApplication::applicationFilePath()).run();
        const auto value = [&](const QString& option) {
            const qsizetype at = arguments.indexOf(option);
            return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
        };
        return bench::Scenarios::run(value(QStringLiteral("--scenario")), value(QStringLiteral("--servers")),
                                     value(QStringLiteral("--work")));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_downloads: %s\n", error.what());
        return 1;
    }
}
