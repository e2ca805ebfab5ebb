#include "support/simulated_servers.h"

#include <QFile>
#include <stdexcept>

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
}

SimulatedServers::~SimulatedServers() {
    // Idle keep-alive connections would hold the servers' threads.
    quenmar::network().clearConnectionCache();
    sim_->stop();
    quenmar::ServerConfig::setCurrent(previous_);
}

}  // namespace testing_support
