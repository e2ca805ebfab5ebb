#pragma once

namespace quenmar {

// The pages of the window; MainPageState::page says which one is shown.
enum class UpdaterPage { main = 0, settings = 1, support = 2, restore = 3 };

}  // namespace quenmar
