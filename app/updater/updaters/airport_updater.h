#pragma once

#include <memory>
#include <optional>

#include "updater/updaters/updater.h"

namespace quenmar {

class AirportUpdate;
class UpdateRun;
class ZipArchive;

// Keeps the airport database of every device current. The cache server publishes
// one ZIP archive of airport files and its MD5 digest; a device records the digest
// of the archive it holds in "airports.hash" (older devices keep the archive itself
// as "airports.zip"). An update unpacks the archive into the airport folder, all
// its entries or none.
class AirportUpdater : public Updater {
public:
    QString tag() const override;
    QCoro::Task<> refresh() override;
    // Attaches nothing before a refresh has read the published digest.
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Fetches the archive and checks it against the published digest and for
    // entries that would leave the airport folder, then starts the unpacking and
    // completes; done is called once every entry and the digest are on the device.
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;

    // The path of name in the device's airport folder; no name gives the folder.
    static QString _airportPath(const Device& device, const QString& name = {});

    // The published digest in lower case; absent until a refresh succeeds.
    std::optional<QString> latestHash;

private:
    QCoro::Task<> unpack(std::shared_ptr<UpdateRun> run, std::shared_ptr<const ZipArchive> archive, QString root,
                         QString folder, QString digest, std::weak_ptr<AirportUpdate> weakUpdate);
};

}  // namespace quenmar
