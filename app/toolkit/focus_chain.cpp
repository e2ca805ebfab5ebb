/*
 * Walks the focus chain once around from root, keeping root's descendants that are shown under it,
 * enabled and take Tab focus.
 */
#include "toolkit/focus_chain.h"

#include <QWidget>

namespace toolkit {

QList<QWidget*> focusChain(const QWidget* root) {
    QList<QWidget*> chain;
    for (QWidget* widget = root->nextInFocusChain(); widget != root; widget = widget->nextInFocusChain()) {
        if (root->isAncestorOf(widget) && widget->isVisibleTo(root) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    return chain;
}

}  // namespace toolkit
