#pragma once

#include <QTemporaryDir>
#include <memory>

#include "sim/simulator.h"
#include "utils/server_config.h"

namespace testing_support {

// The simulator over HTTPS in a temporary folder, with the app's server
// configuration pointed at it (and trusting its authority) while it lives.
class SimulatedServers {
public:
    SimulatedServers();
    ~SimulatedServers();
    SimulatedServers(const SimulatedServers&) = delete;
    SimulatedServers& operator=(const SimulatedServers&) = delete;

    quenmar::sim::Simulator& sim() { return *sim_; }
    quenmar::sim::State& state() { return sim_->state(); }
    const quenmar::ServerConfig& config() const { return config_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<quenmar::sim::Simulator> sim_;
    quenmar::ServerConfig config_;
    quenmar::ServerConfig previous_;
};

}  // namespace testing_support
