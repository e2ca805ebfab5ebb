#pragma once

#include "updater/ui/widgets/update_item.h"

namespace quenmar {

class SoftwareUpdater;

// The rows of the family, one table entry each.
struct UpdateRows {
    static const UpdateRowKind software;
};

class SoftwareUpdateItem : public UpdateItem {
public:
    SoftwareUpdateItem(std::shared_ptr<Device> device, SoftwareUpdater& updater, const AssetManager& assets,
                       QWidget* parent = nullptr);
};

}  // namespace quenmar
