/*
 * Loads a device description as a JSON object and reads its firmware version string and its
 * optional integer serial. A missing or empty file gives false. Text that is not JSON, a value
 * that is not an object, a missing or null firmware version, or a member of the wrong type raises
 * toolkit::Error naming what was wrong.
 */
#include "utils/quadrel_info.h"

#include <limits>

#include "toolkit/error.h"
#include "utils/device_file.h"
#include "utils/extensions.h"
#include "utils/json_reader.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

const char* const kFirmwareVersion = "Firmware version";
const char* const kSerialNumber = "Serial number";

// Builds messages such as "\"Serial number\" must be an integer, not string", using the JSON type
// name of the value found.
toolkit::Error typeError(const char* member, const char* expected, const ordered_json& value) {
    return toolkit::Error(std::string("\"") + member + "\" must be " + expected + ", not " + value.type_name());
}

std::optional<qint64> readSerial(const ordered_json& device) {
    const auto member = device.find(kSerialNumber);
    // A missing or null serial is not an error: serial stays empty, so load returns false.
    if (member == device.end() || member->is_null())
        return std::nullopt;
    // An unsigned number above the qint64 maximum still counts as an integer, so it is refused
    // here, before get<qint64> would take it.
    if (member->is_number_unsigned() &&
        member->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        throw toolkit::Error(std::string("\"") + kSerialNumber + "\" is too large");
    if (!member->is_number_integer())
        throw typeError(kSerialNumber, "an integer", *member);
    return member->get<qint64>();
}

}  // namespace

bool QuadrelInfo::load(const QString& path) {
    const std::optional<QString> text = readDeviceTextFile(path, volume_caps::text);
    if (!text || text->isEmpty())
        return false;
    const std::optional<ordered_json> parsed = readJson(text->toUtf8());
    if (!parsed)
        throw toolkit::Error(QStringLiteral("The device description %1 is not JSON").arg(path));
    const ordered_json& device = *parsed;
    if (!device.is_object())
        throw typeError("The device description", "an object", device);

    const auto version = device.find(kFirmwareVersion);
    if (version == device.end() || version->is_null())
        throw toolkit::Error(std::string("No \"") + kFirmwareVersion + "\" in the device description");
    if (!version->is_string())
        throw typeError(kFirmwareVersion, "a string", *version);
    // When tryMultiPointParse gives no value, firmwareVersion is empty and load returns false
    // instead of raising.
    firmwareVersion = tryMultiPointParse(QString::fromStdString(version->get<std::string>()));

    serial = readSerial(device);
    return firmwareVersion && serial;
}

}  // namespace quenmar
