/*
 * Builds a Device from a mounted volume. fromDrive asks each detector in turn and maps the
 * reported code to a model in the device type table. It then creates the device, which reads its
 * cloud key and credential from fixed paths on the volume when it is constructed. Attached updates
 * are stored by tag, and their change callbacks reach the device's own onChange through a weak
 * reference.
 */
#include "updater/devices/device.h"

#include <QDir>
#include <QStringDecoder>

#include "updater/updaters/device_update.h"
#include "updater/updaters/updater.h"
#include "utils/device_detector.h"
#include "utils/log.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

// Where every family keeps its cloud identity (docs/device-files.md).
const QString kKeyFile = QStringLiteral(".kivara/device_key.txt");
const QString kCredentialFile = QStringLiteral(".kivara/device.cred");
// The file name alone, used as the credential's name in DeviceCredential.
const QString kCredentialName = QStringLiteral("device.cred");

// The file's bytes, or null when it is missing, unreadable, empty or over the cap.
std::optional<QByteArray> readIdentityFile(const QString& path) {
    // The key file and the credential file share this one size cap.
    VolumeFileContent content = readVolumeFile(path, volume_caps::credential);
    if (content.status != VolumeFileContent::Status::read || content.bytes.isEmpty())
        return std::nullopt;
    return std::move(content.bytes);
}

std::optional<QString> readDeviceKey(const QString& root) {
    const std::optional<QByteArray> bytes = readIdentityFile(QDir(root).filePath(kKeyFile));
    if (!bytes)
        return std::nullopt;
    // Text that is not valid UTF-8, or that is only whitespace once trimmed, counts as no key;
    // line ends around the key are dropped.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString key = QString(decoder.decode(*bytes)).trimmed();
    if (decoder.hasError() || key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<DeviceCredential> readDeviceCredential(const QString& root) {
    const std::optional<QByteArray> bytes = readIdentityFile(QDir(root).filePath(kCredentialFile));
    if (!bytes)
        return std::nullopt;
    // The credential keeps its bytes exactly as read, without decoding.
    return DeviceCredential{kCredentialName, *bytes};
}

// Takes the first type in the table with this code, or null when none has it.
const DeviceType* modelWithCode(int code) {
    for (const DeviceType* type : DeviceType::values()) {
        if (type->code == code)
            return type;
    }
    return nullptr;
}

}  // namespace

Device::Device(const DeviceType& model, const QString& root, std::optional<QString> serial)
    : type(model),
      rootPath(root),
      serialNumber(std::move(serial)),
      deviceKey(readDeviceKey(root)),
      deviceCredential(readDeviceCredential(root)) {}

// The constructor is private, so make_shared cannot reach it; the shared_ptr built here is what
// weak_from_this in setUpdate relies on.
std::shared_ptr<Device> Device::create(const DeviceType& type, const QString& rootPath,
                                       std::optional<QString> serialNumber) {
    return std::shared_ptr<Device>(new Device(type, rootPath, std::move(serialNumber)));
}

std::shared_ptr<Device> Device::fromDrive(const QString& drive,
                                          const std::vector<std::shared_ptr<DeviceDetector>>& detectors) {
    log().emoji(marker::devices, QStringLiteral("Detecting device from %1 ...").arg(drive));
    for (const std::shared_ptr<DeviceDetector>& detector : detectors) {
        log().emoji(marker::devices, QStringLiteral("Detecting with %1 ...").arg(detector->tag()));
        const std::optional<DeviceInfo> info = detector->detect(drive);
        if (!info)
            continue;
        // A code the table lacks is no answer: the next family may still know the volume.
        const DeviceType* model = modelWithCode(info->type);
        if (!model)
            continue;
        // The detector's numeric serial becomes decimal text: 1234 becomes "1234".
        const std::optional<QString> serial =
            info->serial ? std::optional<QString>(QString::number(*info->serial)) : std::nullopt;
        log().emoji(marker::devices, QStringLiteral("Drive %1 identified as %2 with serial %3")
                                         .arg(drive, model->name, serial.value_or(QStringLiteral("null"))));
        // The first detector that reports a known code decides the model; later detectors are not
        // asked.
        return create(*model, drive, serial);
    }
    log().emoji(marker::devices, QStringLiteral("Drive %1 not identified as a known device").arg(drive));
    return nullptr;
}

// A detector that reports serial 0 gives the text "0" here, so such a device is not updateable.
bool Device::isUpdateable() const { return serialNumber && *serialNumber != QStringLiteral("0"); }

std::shared_ptr<DeviceUpdate> Device::getUpdate(const Updater& updater) const {
    // Updates are keyed by the updater's tag; the lookup returns null when none is stored under
    // it.
    const auto found = updates_.find(updater.tag());
    return found == updates_.end() ? nullptr : found->second;
}

void Device::setUpdate(std::shared_ptr<DeviceUpdate> update) {
    // Weak, so an update that outlives its device (still running) calls nothing.
    update->onChange = [self = weak_from_this()] {
        const std::shared_ptr<Device> device = self.lock();
        if (device && device->onChange)
            device->onChange();
    };
    // The tag is read before the move below, which leaves update empty.
    const QString tag = update->tag();
    updates_[tag] = std::move(update);
    // Fires once for each attach, including one that replaces an update under the same tag.
    if (onChange)
        onChange();
}

}  // namespace quenmar
