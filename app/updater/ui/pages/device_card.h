#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/picture.h"

namespace toolkit {
class PictureView;
}

namespace quenmar {

class BrandText;
class TapBox;

// The device at the top of the main page: its picture, model name and serial line;
// without a device, a call to connect one with a link to help.
class DeviceCard : public QWidget {
public:
    struct Shown {
        QString name;
        QString serialLine;
    };
    struct Params {
        std::shared_ptr<const toolkit::Picture> picture{};
        // Absent without a device.
        std::optional<Shown> device{};
    };

    static constexpr int pictureHeight = 64;

    explicit DeviceCard(std::function<void()> openHelp, QWidget* parent = nullptr);

    void configure(const Params& params);

    toolkit::PictureView* picture() const { return picture_; }
    BrandText* name() const { return name_; }
    BrandText* serialLine() const { return serialLine_; }
    QWidget* connectHint() const { return connectHint_; }
    TapBox* helpLink() const { return helpLink_; }

private:
    toolkit::PictureView* picture_;
    QWidget* deviceLines_;
    BrandText* name_;
    BrandText* serialLine_;
    QWidget* connectHint_;
    TapBox* helpLink_;
};

}  // namespace quenmar
