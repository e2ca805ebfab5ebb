#pragma once

#include <QStackedWidget>

namespace toolkit {

// Shows one page at a time, each in a scroll area of its own: a window smaller
// than a page scrolls it, and no page, built or shown, sets the window's minimum.
class ScrolledPages : public QStackedWidget {
public:
    explicit ScrolledPages(QWidget* parent = nullptr);

    // Takes page, which keeps its own background.
    void addPage(QWidget* page);
    // Shows page, added before.
    void showPage(QWidget* page);
};

}  // namespace toolkit
