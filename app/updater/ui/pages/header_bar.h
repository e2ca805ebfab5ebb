#pragma once

#include <QWidget>
#include <functional>
#include <vector>

namespace quenmar {

class AssetManager;
class TapBox;

// The bar above every page: the menu and program icons, the program's title and
// its version; a click on any of the four opens the side menu.
class HeaderBar : public QWidget {
public:
    HeaderBar(const AssetManager& assets, const QString& version, std::function<void()> openMenu,
              QWidget* parent = nullptr);

    const std::vector<TapBox*>& items() const { return items_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TapBox*> items_;
};

}  // namespace quenmar
