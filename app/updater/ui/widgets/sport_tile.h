#pragma once

#include <memory>

#include "toolkit/picture.h"
#include "updater/ui/widgets/tap_area.h"

namespace toolkit {
class PictureView;
}

namespace quenmar {

class BrandText;

// A sport to choose from: its icon above its name on a label that is filled with
// the brand colour while the sport is the chosen one. The whole tile is one click
// area.
class SportTile : public TapArea {
public:
    static constexpr int side = 110;

    struct Params {
        QString name{};
        std::shared_ptr<const toolkit::Picture> icon{};
        bool chosen = false;
        std::function<void()> onTap{};
    };

    explicit SportTile(QWidget* parent = nullptr);

    void configure(const Params& params);
    bool isChosen() const { return chosen_; }
    QWidget* label() const { return label_; }
    BrandText* name() const { return name_; }

protected:
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    toolkit::PictureView* icon_;
    QWidget* label_;
    BrandText* name_;
    bool chosen_ = false;
};

}  // namespace quenmar
