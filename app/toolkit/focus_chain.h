#pragma once

#include <QList>

class QWidget;

namespace toolkit {

// The controls inside root that the Tab key reaches, in its order: shown, enabled and
// taking the focus from the keyboard. root itself is not among them.
QList<QWidget*> focusChain(const QWidget* root);

}  // namespace toolkit
