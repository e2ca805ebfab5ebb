#pragma once

#include <functional>
#include <optional>

#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/brand_update_status.h"
#include "updater/ui/widgets/tap_area.h"

namespace toolkit {
class PictureView;
}

namespace quenmar {

class BrandButton;
class BrandProgressBar;
class BrandText;

// One job in a row: its status icon, its title with an "UPDATE" or "CANCEL" button
// when it has onPressed, and below either the status text or, while the job runs,
// a progress bar with the percentage. With onTap the whole row is one click area.
// A configure touches only what draws differently from what the row shows.
class BrandUpdateItem : public TapArea {
public:
    struct Params {
        QString title{};
        BrandUpdateStatus status{};
        QColor titleColor = BrandStyles::titleColor;
        QColor color = BrandStyles::transparent;
        int fontSize = BrandStyles::bodySize;
        int fontWeight = BrandStyles::w400;
        std::function<void()> onTap{};
        std::function<void()> onPressed{};
    };

    explicit BrandUpdateItem(QWidget* parent = nullptr);
    explicit BrandUpdateItem(const Params& params, QWidget* parent = nullptr);

    void configure(const Params& params);
    const Params& params() const { return params_; }

    toolkit::PictureView* iconView() const { return icon_; }
    BrandText* titleText() const { return title_; }
    BrandButton* button() const { return button_; }
    BrandProgressBar* progressBar() const { return bar_; }
    BrandText* percentText() const { return percent_; }
    BrandText* statusText() const { return statusText_; }

protected:
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    Params params_;
    toolkit::PictureView* icon_;
    BrandText* title_;
    BrandButton* button_;
    QWidget* progressLine_;
    BrandProgressBar* bar_;
    BrandText* percent_;
    BrandText* statusText_;
};

}  // namespace quenmar
