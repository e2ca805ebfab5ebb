// quenmar-sim: plays every outside server on loopback and makes device volumes.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "sim/device_identity.h"
#include "sim/mail_spool.h"
#include "sim/simulator.h"
#include "sim/volume_command.h"

namespace {

// Printed for every usage error, with exit status 2.
constexpr const char* usage =
    "usage: quenmar-sim serve [--http] [--auto-pair] [--paired MODEL:SERIAL]... [--port N]\n"
    "                         [--authority FILE] STATE_DIR\n"
    "       quenmar-sim make-volume --model KEY --serial N [options] DIR\n"
    "serve options:\n"
    "  --paired MODEL:SERIAL   the device that make-volume makes for this model and serial is\n"
    "                          paired with the account, its first map and weather map selected\n"
    "  --port N                the servers listen on N, N+1, ... in a fixed order, SMTP last\n"
    "                          (default: free ports)\n"
    "  --authority FILE        keep the certificate authority in FILE, made there on the first run\n"
    "                          (default: a fresh one each run)\n"
    "  Served again with the same STATE_DIR, --port and --authority, the simulator carries on\n"
    "  for a running app: credentials, sign-ins and pairings are kept in STATE_DIR.\n"
    "make-volume options:\n"
    "  --version TEXT          installed software version (Tavri product version, Drovo application\n"
    "                          version, Quadrel firmware version)\n"
    "  --no-application        Tavri: leave out 2577/mKivara.exe\n"
    "  --airports current|old|legacy\n"
    "                          airport hash of the served archive, of an older one, or an older\n"
    "                          archive kept as airports.zip\n"
    "  --airspaces current|old newest listed airspace files, or older files of the same areas\n"
    "  --installer partial|complete\n"
    "                          the served installer or firmware file, cut in half or whole\n"
    "  --flights N             flight logs to write (default 2)\n"
    "  --device-key TEXT       the cloud device key (default made from model and serial)\n"
    "  --no-identity           leave out the device key and credential files\n";

// The device key that make-volume gives "MODEL:SERIAL".
std::string pairedKey(const std::string& device) {
    const auto colon = device.find(':');
    std::size_t digits = 0;
    int serial = -1;
    if (colon != std::string::npos && colon > 0) {
        // A failed stoi leaves serial at -1, so the one check below reports it.
        try {
            serial = std::stoi(device.substr(colon + 1), &digits);
        } catch (const std::exception&) {
        }
    }
    // The serial must be all of the text after the first colon, non-negative, and the model
    // non-empty: "tavri:0042" gives 42, while "tavri:42x", ":42" and "tavri:-1" throw.
    if (serial < 0 || digits == 0 || colon + 1 + digits != device.size())
        throw std::invalid_argument("--paired needs MODEL:SERIAL, not " + device);
    // Made the way make-volume makes it, so a volume and a --paired flag with the same model and
    // serial name one device.
    return quenmar::sim::DeviceIdentity::keyFor(device.substr(0, colon), serial);
}

// Every server on its own port from first on, in the simulator's fixed order.
std::map<std::string, int> portsFrom(const std::string& text) {
    std::size_t digits = 0;
    int first = 0;
    try {
        first = std::stoi(text, &digits);
    } catch (const std::exception&) {
    }
    const auto names = quenmar::sim::Simulator::serverNames();
    // The digits must be the whole text and the last port, first plus the server count minus one,
    // must not pass 65535: with n servers the start is at most 65536 - n.
    if (digits != text.size() || first < 1 || first + static_cast<int>(names.size()) - 1 > 65535)
        throw std::invalid_argument("--port needs a port with room for " + std::to_string(names.size()) +
                                    " servers, not " + text);
    std::map<std::string, int> ports;
    // Ports follow serverNames order, so a restart with the same --port gives each server its
    // former port.
    for (const auto& name : names)
        ports[name] = first++;
    return ports;
}

int serve(const std::vector<std::string>& arguments) {
    quenmar::sim::SimulatorOptions options;
    bool autoPair = false;
    std::vector<std::string> paired;
    // Read in order: --paired adds up, a repeated --port or --authority replaces the earlier
    // value, the first non-flag is STATE_DIR, and a value-taking flag given last, or a second
    // positional argument, throws.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--http")
            options.tls = false;
        else if (argument == "--auto-pair")
            autoPair = true;
        else if (argument == "--paired" && i + 1 < arguments.size())
            paired.push_back(pairedKey(arguments[++i]));
        else if (argument == "--port" && i + 1 < arguments.size())
            options.ports = portsFrom(arguments[++i]);
        else if (argument == "--authority" && i + 1 < arguments.size())
            options.authorityFile = arguments[++i];
        else if (options.stateDir.empty() && !argument.starts_with("--"))
            options.stateDir = argument;
        else
            throw std::invalid_argument("unexpected argument " + argument);
    }
    if (options.stateDir.empty())
        throw std::invalid_argument("serve needs a STATE_DIR");

    // The servers' threads inherit this mask, so only sigwait below sees the signals.
    sigset_t signals;
    // SIGINT and SIGTERM stay pending until sigwait below takes them, so an interrupt leads to the
    // orderly stop instead of ending the process.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Outlives the simulator, whose sessions write to it.
    quenmar::sim::MailSpool spool(options.stateDir / "mail");
    // options is moved in here; its fields are not read after this line.
    quenmar::sim::Simulator simulator(std::move(options));
    // Each --paired device is bound to the first account's id.
    simulator.state().cloud().update([&](quenmar::sim::CloudContent& content) {
        content.autoPair = autoPair;
        for (const std::string& key : paired) {
            auto device = quenmar::sim::CloudDevice::paired(key, content.accounts.front().id);
            // Only the first map and first weather map are selected, and only when the content has
            // any.
            if (!content.maps.empty())
                device.selectedMaps = {content.maps.front().key};
            if (!content.weatherMaps.empty())
                device.selectedWeatherMaps = {content.weatherMaps.front().key};
            // A restart finds the device in the grants it kept.
            if (auto* kept = content.device(key))
                *kept = std::move(device);
            else
                content.devices.push_back(std::move(device));
        }
    });
    // A program driving the simulator can read each server's address, and where servers.json lies,
    // from these lines.
    for (const auto& server : simulator.servers())
        std::cout << "quenmar-sim: " << server->name() << " " << server->url() << "\n";
    std::cout << "quenmar-sim: smtp " << simulator.smtp().url() << "\n";
    std::cout << "quenmar-sim: servers.json " << simulator.serversFile().string() << "\n";
    std::cout << "quenmar-sim: serving until interrupted" << std::endl;
    // Echoes every logged request with its query, when present, and its status.
    simulator.state().log().onRequest([](const quenmar::sim::RecordedRequest& request) {
        std::cout << "quenmar-sim: " << request.server << " " << request.method << " " << request.path
                  << (request.query.empty() ? "" : "?" + request.query) << " " << request.status << std::endl;
    });

    // Runs on the SMTP session's thread while the mail box is locked; a spool failure is caught
    // here, so it never leaves MailBox::store and the session goes on.
    simulator.state().mail().onStore([&spool](const quenmar::sim::StoredMail& mail) {
        try {
            const auto kept = spool.write(mail);
            std::cout << "quenmar-sim: smtp message from " << mail.sender << " kept as " << kept.string() << std::endl;
        } catch (const std::exception& error) {
            std::cerr << "quenmar-sim: smtp message not kept: " << error.what() << std::endl;
        }
    });

    int received = 0;
    // Blocks the main thread until SIGINT or SIGTERM arrives; which of them does not matter.
    sigwait(&signals, &received);
    std::cout << "quenmar-sim: stopping" << std::endl;
    // spool is declared before the simulator and so outlives it in any case; the explicit stop
    // ends the sessions while the listener's spool still exists.
    simulator.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Without a command, only the usage is printed.
    if (arguments.empty()) {
        std::cerr << usage;
        return 2;
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // std::invalid_argument marks a usage error and gets the usage text and status 2; any other
    // exception gets its message and status 1.
    try {
        if (arguments.front() == "serve")
            return serve(rest);
        if (arguments.front() == "make-volume")
            return quenmar::sim::VolumeCommand::run(rest, std::cout);
    } catch (const std::invalid_argument& error) {
        std::cerr << "quenmar-sim: " << error.what() << "\n" << usage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "quenmar-sim: " << error.what() << "\n";
        return 1;
    }
    // The first argument names no known command.
    std::cerr << usage;
    return 2;
}
