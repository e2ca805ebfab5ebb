#pragma once

#include <QPoint>
#include <QString>

namespace bench {

// A click of the first mouse button at a point of the screen, as the X server's
// input test extension makes it: the program sees a real press and release.
void clickAt(const QString& display, QPoint point);

}  // namespace bench
