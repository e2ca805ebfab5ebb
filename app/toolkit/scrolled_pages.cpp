#include "toolkit/scrolled_pages.h"

#include <QScrollArea>

namespace toolkit {

ScrolledPages::ScrolledPages(QWidget* parent) : QStackedWidget(parent) {}

void ScrolledPages::addPage(QWidget* page) {
    auto* area = new QScrollArea();
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // The frame behind the pages paints their background.
    area->viewport()->setAutoFillBackground(false);
    const bool fills = page->autoFillBackground();
    // The area fits the page to its viewport when it is shown: a page not sized yet
    // would be laid out here at its size hint, all its text shaped, only to be laid
    // out again once it shows its content.
    if (!page->testAttribute(Qt::WA_Resized))
        page->resize(page->minimumSize());
    area->setWidget(page);
    page->setAutoFillBackground(fills);
    addWidget(area);
}

void ScrolledPages::showPage(QWidget* page) {
    // The page sits in the viewport of its area.
    for (int i = 0; i < count(); ++i) {
        auto* area = static_cast<QScrollArea*>(widget(i));
        if (area->widget() == page)
            setCurrentWidget(area);
    }
}

}  // namespace toolkit
