#pragma once

#include <QString>

#include "background_process.h"

namespace bench {

// An Xvfb server on a display number it picks itself; ended by the destructor.
class VirtualDisplay {
public:
    VirtualDisplay();

    // ":N"
    const QString& name() const { return name_; }

private:
    BackgroundProcess server_;
    QString name_;
};

}  // namespace bench
