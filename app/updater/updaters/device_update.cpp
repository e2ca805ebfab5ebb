#include "updater/updaters/device_update.h"

namespace quenmar {

DeviceUpdate::DeviceUpdate() { forwardChanges(progress); }

void DeviceUpdate::forwardChanges(toolkit::Listenable& notifier) {
    notifier.addListener([this] {
        if (onChange)
            onChange();
    });
}

}  // namespace quenmar
