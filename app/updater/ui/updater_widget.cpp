/*
 * Sets up the window's root widget: names it, titles the window and fills it edge to edge with one
 * MainPage.
 */
#include "updater/ui/updater_widget.h"

#include <QVBoxLayout>

#include "updater/ui/pages/main_page.h"

namespace quenmar {

UpdaterWidget::UpdaterWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UpdaterWidget"));
    setWindowTitle(QStringLiteral("Quenmar Updater"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MainPage());
}

}  // namespace quenmar
