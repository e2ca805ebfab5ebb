/*
 * Parses the make-volume command line into VolumeOptions and a target folder, then hands both to
 * VolumeMaker::make and prints one summary line. Options are read left to right, and each option
 * that takes a value consumes the next argument through the value lambda. Numbers go through
 * integer and enumerated words through choice, and both throw std::invalid_argument naming the
 * option. The model, the serial and exactly one positional folder are required, and any argument
 * that matches nothing throws.
 */
#include "sim/volume_command.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "sim/volume_maker.h"

namespace quenmar::sim {

namespace {

// Accepts only a complete non-negative decimal int: "12x" stops before 'x' and fails the end
// check, "-3" parses but fails value < 0, "+3" is not accepted by from_chars, and a number too
// large for int sets result_out_of_range.
int integer(const std::string& option, const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        throw std::invalid_argument(option + " takes a whole number, not " + text);
    return value;
}

// Exact, case-sensitive match against the listed names, and the first match wins; the None
// enumerators are never listed, so they are reached only by leaving the option out.
template <typename Choice>
Choice choice(const std::string& option, const std::string& text,
              std::initializer_list<std::pair<const char*, Choice>> choices) {
    for (const auto& [name, value] : choices) {
        if (text == name)
            return value;
    }
    throw std::invalid_argument("unknown value " + text + " for " + option);
}

}  // namespace

int VolumeCommand::run(const std::vector<std::string>& arguments, std::ostream& out) {
    using Options = VolumeOptions;
    VolumeOptions options;
    std::filesystem::path folder;
    // Tracked apart from the value, because the default serial 0 cannot show whether --serial was
    // given.
    bool serialGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Captures i by reference and advances it, so the consumed value is not read again as the
        // next argument; an option given as the last argument throws here.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--model") {
            options.model = value();
        } else if (argument == "--serial") {
            options.serial = integer(argument, value());
            serialGiven = true;
        } else if (argument == "--version") {
            options.version = value();
        } else if (argument == "--no-application") {
            options.application = false;
        } else if (argument == "--airports") {
            options.airports = choice<Options::Airports>(argument, value(),
                                                         {{"current", Options::Airports::Current},
                                                          {"old", Options::Airports::Old},
                                                          {"legacy", Options::Airports::Legacy}});
        } else if (argument == "--airspaces") {
            options.airspaces = choice<Options::Airspaces>(
                argument, value(), {{"current", Options::Airspaces::Current}, {"old", Options::Airspaces::Old}});
        } else if (argument == "--installer") {
            options.installer = choice<Options::Installer>(
                argument, value(),
                {{"partial", Options::Installer::Partial}, {"complete", Options::Installer::Complete}});
        } else if (argument == "--flights") {
            options.flights = integer(argument, value());
        } else if (argument == "--device-key") {
            options.deviceKey = value();
        } else if (argument == "--no-identity") {
            options.identity = false;
        } else if (folder.empty() && !argument.starts_with("--")) {
            folder = argument;
        } else {
            throw std::invalid_argument("unexpected argument " + argument);
        }
    }
    // An unknown model key passes this check and is rejected later by VolumeMaker::make, also with
    // std::invalid_argument.
    if (options.model.empty() || !serialGiven || folder.empty())
        throw std::invalid_argument("make-volume needs --model, --serial and DIR");
    VolumeMaker().make(options, folder);
    out << "quenmar-sim: " << options.model << " volume with serial " << options.serial << " in "
        << std::filesystem::absolute(folder).string() << "\n";
    return 0;
}

}  // namespace quenmar::sim
