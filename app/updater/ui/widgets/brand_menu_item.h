#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "toolkit/picture.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/tap_area.h"

namespace toolkit {
class PictureView;
}

namespace quenmar {

class BrandText;

// A side-menu entry: an icon box and a title. With onTap it is a click area whose
// title turns brand-coloured while the pointer is over it; without, a plain line.
class BrandMenuItem : public TapArea {
public:
    struct Params {
        QString title{};
        QColor color = BrandStyles::titleColor;
        std::shared_ptr<const toolkit::Picture> icon{};
        std::function<void()> onTap{};
        int fontSize = BrandStyles::bodySize;
        std::optional<int> fontWeight{};
    };

    explicit BrandMenuItem(const Params& params, QWidget* parent = nullptr);

    void configure(const Params& params);

    BrandText* titleText() const { return title_; }
    toolkit::PictureView* iconView() const { return icon_; }

protected:
    void hoverChanged() override;

private:
    void styleTitle();

    Params params_;
    toolkit::PictureView* icon_;
    BrandText* title_;
};

}  // namespace quenmar
