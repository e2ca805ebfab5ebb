#pragma once

#include <optional>

#include "toolkit/value_notifier.h"
#include "updater/ui/pages/page_part.h"

namespace quenmar {

class BrandSettingsItem;
class MainPageState;

// The body of page settings: the two settings that act, each a switch showing the
// value held now. Running at log-in is offered on Windows only.
class SettingsPage : public PagePart {
public:
    explicit SettingsPage(MainPageState& state, QWidget* parent = nullptr);

    void rebuild() override;

    BrandSettingsItem* runOnStartupRow() const { return runOnStartup_; }
    BrandSettingsItem* autoUpdateRow() const { return autoUpdate_; }

private:
    // Stores a flipped value. One that cannot be stored is turned back (and
    // logged), so the switch shows the stored value again.
    void store(toolkit::ValueNotifier<bool>& setting, std::optional<bool> value);

    MainPageState& state_;
    BrandSettingsItem* runOnStartup_;
    BrandSettingsItem* autoUpdate_;
};

}  // namespace quenmar
