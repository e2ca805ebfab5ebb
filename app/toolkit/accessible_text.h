#pragma once

class QString;
class QWidget;

namespace toolkit {

// Qt tells assistive technology of a widget's new accessible name or description
// even when it equals the one before; these set only a text that differs, so that a
// rebuild that changes nothing says nothing.
void setAccessibleName(QWidget& widget, const QString& name);
void setAccessibleDescription(QWidget& widget, const QString& description);

}  // namespace toolkit
