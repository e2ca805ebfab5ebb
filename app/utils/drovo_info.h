#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// Reads the description files of a Drovo volume: the versions from "info.txt" and
// the serial number from the settings XML file.
class DrovoInfo {
public:
    std::optional<double> bootloaderVersion;
    std::optional<double> applicationVersion;
    std::optional<qint64> serial;

    // True when both versions were read from uniqueFile ("info.txt"). The settings
    // file is read only then, and its outcome does not change the result. Missing or
    // empty files are no error; unreadable or malformed ones raise.
    bool load(const QString& uniqueFile, const QString& settingsFile = QString());

private:
    bool loadVersions(const QString& uniqueFile);
    void loadSerial(const QString& settingsFile);
};

}  // namespace quenmar
