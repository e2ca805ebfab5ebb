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
    // Kept across a restart: the app trusts the authority it read at the start.
    options.authorityFile = folder.filePath(QStringLiteral("authority.pem")).toStdString();
    return options;
}

// Stops the simulator's servers while the loop keeps running: a request may still be
// under way (a status report nobody waits for), and Qt's network thread may then wait
// for this thread in its TLS handshake while the server waits for that connection.
void stopPumping(quenmar::sim::Simulator& simulator) {
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
        simulator.stop();
        stopped = true;
    });
    pumpUntil([&] { return stopped.load(); });
    stopper.join();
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
    // Clearing Qt's connection cache instead was seen to hang for its full five seconds.
    if (sim_)
        stopPumping(*sim_);
    quenmar::ServerConfig::setCurrent(previous_);
}

void SimulatedServers::stop() {
    ports_ = sim_->ports();
    stopPumping(*sim_);
    quenmar::network().clearConnectionCache();
}

void SimulatedServers::start() {
    auto options = optionsIn(folder_);
    options.ports = ports_;
    options.content = *sim_->state().content();
    const quenmar::sim::CloudContent cloud = *sim_->state().cloud().content();
    sim_.reset();
    sim_ = std::make_unique<quenmar::sim::Simulator>(std::move(options));
    sim_->state().cloud().update([&](quenmar::sim::CloudContent& content) { content = cloud; });
}

}  // namespace testing_support
