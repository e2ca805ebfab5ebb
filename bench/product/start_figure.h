#pragma once

#include <QString>

namespace bench {

// The runner from exec to the first painting of its page in its main window (not
// the empty frame before it), beside a bare Qt window of the same size opened by a
// tiny program; the median of several starts each.
class StartFigure {
public:
    static void run(const QString& display, const QString& serversFile);
};

}  // namespace bench
