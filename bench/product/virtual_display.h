#pragma once

#include <QProcess>
#include <QString>

namespace bench {

// An Xvfb server on a display number it picks itself; ended by the destructor.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N"
    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

}  // namespace bench
