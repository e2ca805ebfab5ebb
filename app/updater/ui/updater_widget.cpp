#include "updater/ui/updater_widget.h"

#include <QVBoxLayout>

namespace quenmar {

UpdaterWidget::UpdaterWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UpdaterWidget"));
    setWindowTitle(QStringLiteral("Quenmar Updater"));
    new QVBoxLayout(this);
}

}  // namespace quenmar
