#include "updater/ui/pages/restore_page_state.h"

#include "updater/ui/pages/main_page_state.h"

namespace quenmar {

void RestorePageState::init(MainPageState& page) {
    restorer = Restorer::fromDownloadServer();
    // The state and its notifiers go together with the page, so the listeners stay.
    stage.addListener([&page] { page.setState(); });
    progress.addListener([&page] { page.setState(); });
    reset();
}

void RestorePageState::reset() {
    sport = nullptr;
    model = nullptr;
    root.reset();
    stage.setValue(0);
    progress.setValue(std::nullopt);
}

}  // namespace quenmar
