/*
 * Shared fixture: every test gets a fresh temporary folder and a simulator keeping its state
 * there, over TLS by default. It also gets an HttpClient that trusts the simulator's CA file.
 * Declaration order matters, because each member is built from the one before it.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/simulator.h"
#include "support/http_client.h"
#include "support/temporary_folder.h"

inline quenmar::sim::SimulatorOptions optionsIn(const std::filesystem::path& stateDir) {
    quenmar::sim::SimulatorOptions options;
    options.stateDir = stateDir;
    return options;
}

// The same options with TLS turned off, for servers reached over plain HTTP.
inline quenmar::sim::SimulatorOptions plainHttpIn(const std::filesystem::path& stateDir) {
    auto options = optionsIn(stateDir);
    options.tls = false;
    return options;
}

// A simulator over HTTPS in a temporary state folder, and a client that trusts it.
class SimulatorTest : public ::testing::Test {
protected:
    std::string url(const std::string& server, std::string_view path) const {
        return sim.url(server) + std::string(path);
    }

    TemporaryFolder folder;
    quenmar::sim::Simulator sim{optionsIn(folder.path() / "state")};
    HttpClient http{sim.caCertificateFile().string()};
};
