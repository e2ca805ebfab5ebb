#pragma once

#include "updater/ui/widgets/update_item.h"

namespace quenmar {

class AirportUpdater;
class AirspaceUpdater;
class SoftwareUpdater;

// The rows of the family, one table entry each.
struct UpdateRows {
    static const UpdateRowKind software;
    static const UpdateRowKind airspace;
    static const UpdateRowKind airport;
};

class SoftwareUpdateItem : public UpdateItem {
public:
    SoftwareUpdateItem(std::shared_ptr<Device> device, SoftwareUpdater& updater, const AssetManager& assets,
                       QWidget* parent = nullptr);
};

class AirspaceUpdateItem : public UpdateItem {
public:
    AirspaceUpdateItem(std::shared_ptr<Device> device, AirspaceUpdater& updater, const AssetManager& assets,
                       QWidget* parent = nullptr);
};

class AirportUpdateItem : public UpdateItem {
public:
    AirportUpdateItem(std::shared_ptr<Device> device, AirportUpdater& updater, const AssetManager& assets,
                      QWidget* parent = nullptr);
};

}  // namespace quenmar
