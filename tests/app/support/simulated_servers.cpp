#include "support/simulated_servers.h"

#include <QFile>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "support/pump.h"
#include "utils/network.h"

namespace testing_support {

namespace {

quenmar::sim::SimulatorOptions optionsIn(const QTemporaryDir& folder) {
    quenmar::sim::SimulatorOptions options;
    options.stateDir = folder.filePath(QStringLiteral("state")).toStdString();
    return options;
}

}  // namespace

SimulatedServers::SimulatedServers()
    : sim_(std::make_unique<quenmar::sim::Simulator>(optionsIn(folder_))),
      config_(quenmar::ServerConfig::builtIn()),
      previous_(quenmar::ServerConfig::current()) {
    QFile file(QString::fromStdString(sim_->serversFile().string()));
    if (!file.open(QIODevice::ReadOnly) || !config_.applyJson(file.readAll()))
        throw std::runtime_error("the simulator's servers.json does not read");
    quenmar::ServerConfig::setCurrent(config_);
    // Qt keeps a connection object per host and port for a while, with the trust it was
    // made with; a port of an earlier test's simulator taken again by this one would be
    // reached with the earlier authority, and the handshake would fail.
    quenmar::network().clearConnectionCache();
}

SimulatedServers::~SimulatedServers() {
    // A request may still be under way (a status report nobody waits for): Qt's
    // network thread may then wait for this thread in its TLS handshake while the
    // server waits for that connection. Clearing Qt's connection cache was seen
    // to hang for its full five seconds then, so the servers stop while the loop
    // keeps running.
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
        sim_->stop();
        stopped = true;
    });
    pumpUntil([&] { return stopped.load(); });
    stopper.join();
    quenmar::ServerConfig::setCurrent(previous_);
}

}  // namespace testing_support
