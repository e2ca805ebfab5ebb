#pragma once

#include <QWidget>

namespace quenmar {

// A part of the window that shows the page state, such as the body of a page or
// the side menu: made once, it reads the state again at every rebuild of the page
// and keeps what the user typed into it.
class PagePart : public QWidget {
public:
    using QWidget::QWidget;

    virtual void rebuild() = 0;
};

}  // namespace quenmar
