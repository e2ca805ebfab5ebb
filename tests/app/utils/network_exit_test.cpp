#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "support/pump.h"
#include "support/simulated_servers.h"
#include "time_scale.h"
#include "updater/path_store.h"
#include "updater/uri_store.h"

namespace {

// Qt's network thread closes its cached TLS connections when the process ends; with the
// application object already gone, Qt warned "QObject::connect(QObject, Unknown): invalid
// nullptr parameter" on every exit after talking to a server. Run again as a child process
// that talks to the simulator and exits.
TEST(NetworkExit, ProcessThatTalkedToAServerEndsWithoutWarnings) {
    if (qEnvironmentVariableIsSet("QUENMAR_NETWORK_EXIT_CHILD")) {
        testing_support::SimulatedServers servers;
        testing_support::await(quenmar::UriStore::fromUri(quenmar::PathStore::uriStore()));
        return;
    }
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENMAR_NETWORK_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NetworkExit.ProcessThatTalkedToAServerEndsWithoutWarnings")});
    ASSERT_TRUE(child.waitForFinished(static_cast<int>(test_time::scaled(std::chrono::minutes(2)).count())));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("QObject::connect"))) << errors.toStdString();
}

}  // namespace
