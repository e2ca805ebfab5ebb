/*
 * Forwards menu calls to key's drawer; with key null they do nothing and isMenuOpen returns false.
 */
#include "updater/ui/pages/page_menu_state.h"

namespace quenmar {

void PageMenuState::openMenu() const {
    if (key)
        key->openDrawer();
}

void PageMenuState::closeMenu() const {
    if (key)
        key->closeDrawer();
}

bool PageMenuState::isMenuOpen() const { return key && key->isDrawerOpen(); }

}  // namespace quenmar
