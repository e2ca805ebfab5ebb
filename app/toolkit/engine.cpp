/*
 * One engine for the program: an attached view gets a margin-free vertical layout if it has none,
 * and each show puts a new root in it.
 */
#include "toolkit/engine.h"

#include <QLayout>
#include <QVBoxLayout>

namespace toolkit {

Engine& Engine::instance() {
    static Engine engine;
    return engine;
}

void Engine::attachView(QWidget* view) {
    view_ = view;
    if (view_ && !view_->layout()) {
        auto* layout = new QVBoxLayout(view_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
}

void Engine::show(QWidget* root) {
    if (!view_) {
        root->show();
        return;
    }
    // The previous root and its layout items are deleted, so the view holds one root at a time.
    while (QLayoutItem* item = view_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    view_->layout()->addWidget(root);
    root->show();
}

}  // namespace toolkit
