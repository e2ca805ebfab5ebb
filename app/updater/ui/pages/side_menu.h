#pragma once

#include <QString>
#include <vector>

#include "updater/ui/pages/page_part.h"

class QVBoxLayout;

namespace quenmar {

class BrandMenuItem;
class MainPageState;

// The side menu, shown in the drawer of the window's page frame: the way to the
// other pages and to each connected device, and the window's minimise and quit. It
// exists while the drawer is open and is rebuilt with the page, so a device plugged
// in or removed meanwhile shows at once.
class SideMenu : public PagePart {
public:
    explicit SideMenu(MainPageState& state, QWidget* parent = nullptr);

    void rebuild() override;

    // The entries from top to bottom.
    std::vector<BrandMenuItem*> entries() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the device at rootPath on page main; a device that has left the list
    // meanwhile leaves the selection as it is.
    void selectDevice(const QString& rootPath);

    MainPageState& state_;
    std::vector<BrandMenuItem*> above_;
    QVBoxLayout* deviceColumn_;
    std::vector<BrandMenuItem*> deviceEntries_;
    std::vector<BrandMenuItem*> below_;
};

}  // namespace quenmar
