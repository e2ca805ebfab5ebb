#pragma once

#include <QUrl>
#include <memory>

#include "updater/updaters/airspace_map.h"
#include "updater/updaters/updater.h"

namespace quenmar {

class AirspaceUpdate;
class UpdateRun;

// Keeps the airspace files of every device current. The cache server publishes a
// list of dated airspace files per device family; for each area a device gets the
// newest listed file when it holds none of that area or only older ones. Older
// files stay on the device.
class AirspaceUpdater : public Updater {
public:
    QString tag() const override;
    // Reads both lists; areas only ever gain or replace their newest file.
    QCoro::Task<> refresh() override;
    // Attaches nothing before a refresh has read the list of the device's family.
    QCoro::Task<> analyse(std::shared_ptr<Device> device) override;
    // Starts the copy and completes; done is called once every file is copied.
    QCoro::Task<> runUpdate(std::shared_ptr<Device> device, std::function<void()> done) override;

    // The address of the device family's list; empty for a family without one.
    QUrl airspaceUri(const Device& device) const;
    // The folder of the device's airspace files.
    QString airspacePath(const Device& device) const;
    // The newest listed file of each area for the device's family.
    const AirspaceMap& airspaceMap(const Device& device) const;

    AirspaceMap airspacesTavri;
    AirspaceMap airspacesDrovo;

private:
    // Whether the list of the device's family has been read; a family without one has nothing to read.
    bool listRead(const Device& device) const;
    QCoro::Task<> copy(std::shared_ptr<UpdateRun> run, QUrl list, QString folder,
                       std::weak_ptr<AirspaceUpdate> weakUpdate);

    bool tavriRead_ = false;
    bool drovoRead_ = false;
};

}  // namespace quenmar
