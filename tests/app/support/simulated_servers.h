#pragma once

#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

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

    // Every server stops listening, as when the network goes away: a connection is
    // refused. The loop runs meanwhile.
    void stop();
    // They listen again on the same ports, with the same trust, state folder and
    // content, as a network that comes back.
    void start();

private:
    QTemporaryDir folder_;
    std::map<std::string, int> ports_;
    std::unique_ptr<quenmar::sim::Simulator> sim_;
    quenmar::ServerConfig config_;
    quenmar::ServerConfig previous_;
};

}  // namespace testing_support
