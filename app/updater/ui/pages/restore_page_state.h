#pragma once

#include <QString>
#include <optional>

#include "toolkit/value_notifier.h"
#include "updater/restorer.h"

namespace quenmar {

class DeviceType;
class MainPageState;
class Sport;

// The restore wizard's choices and where it stands: the sport, model and volume
// chosen so far, the step shown (0 introduction, 1 sport, 2 model, 3 volume,
// 4 progress) and the running restore's progress. Lives as long as the window.
class RestorePageState {
public:
    std::optional<Restorer> restorer;
    const Sport* sport = nullptr;
    const DeviceType* model = nullptr;
    std::optional<QString> root;
    toolkit::ValueNotifier<int> stage{0};
    toolkit::ValueNotifier<std::optional<double>> progress;

    // Makes the restorer of the maker's installers, rebuilds page at every change
    // of the step or the progress, and starts from the introduction.
    void init(MainPageState& page);
    // Back to the introduction with nothing chosen.
    void reset();
};

}  // namespace quenmar
