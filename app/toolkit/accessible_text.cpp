/*
 * Setters that compare against the widget's current accessible name or description, and write only
 * a text that differs.
 */
#include "toolkit/accessible_text.h"

#include <QWidget>

namespace toolkit {

void setAccessibleName(QWidget& widget, const QString& name) {
    if (widget.accessibleName() != name)
        widget.setAccessibleName(name);
}

void setAccessibleDescription(QWidget& widget, const QString& description) {
    if (widget.accessibleDescription() != description)
        widget.setAccessibleDescription(description);
}

}  // namespace toolkit
