#pragma once

#include <optional>

#include "updater/ui/pages/page_part.h"

class QBoxLayout;
class QSpacerItem;

namespace quenmar {

class CloudPanel;
class DeviceCard;
class GeneralPanel;
class MainPageState;

// The body of page main: the selected device's card above its "General" panel and
// its cloud panel, side by side; without a device, the card alone in the middle.
class MainBody : public PagePart {
public:
    explicit MainBody(MainPageState& state, QWidget* parent = nullptr);

    void rebuild() override;

    DeviceCard* deviceCard() const { return card_; }
    GeneralPanel* generalPanel() const { return general_; }
    CloudPanel* cloudPanel() const { return cloud_; }
    // What stands beside the "General" panel when the device cannot be updated.
    QWidget* emptyHalf() const { return emptyHalf_; }

private:
    void _buildDeviceCard();
    void _buildGeneralPanel();

    MainPageState& state_;
    // Whether the column is laid out for a device; absent before the first rebuild.
    std::optional<bool> laidOut_;
    QBoxLayout* column_;
    QSpacerItem* gap_;
    DeviceCard* card_;
    QWidget* panels_;
    QBoxLayout* panelRow_;
    GeneralPanel* general_;
    CloudPanel* cloud_;
    QWidget* emptyHalf_;
};

}  // namespace quenmar
