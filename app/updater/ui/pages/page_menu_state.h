#pragma once

#include <QPointer>

#include "toolkit/page_frame.h"

namespace quenmar {

// The side menu's hold on the window: the page frame whose drawer the menu is.
// Opening and closing the menu go through it.
class PageMenuState {
public:
    QPointer<toolkit::PageFrame> key;

    void openMenu() const;
    // Closing a closed menu does nothing.
    void closeMenu() const;
    bool isMenuOpen() const;
};

}  // namespace quenmar
