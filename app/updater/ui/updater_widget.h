#pragma once

#include <QWidget>

namespace quenmar {

// The root widget of the window.
class UpdaterWidget : public QWidget {
    Q_OBJECT
public:
    explicit UpdaterWidget(QWidget* parent = nullptr);
};

}  // namespace quenmar
