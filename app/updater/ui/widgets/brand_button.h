#pragma once

#include <QColor>
#include <functional>
#include <optional>

#include "updater/ui/brand_styles.h"
#include "updater/ui/widgets/pressable_button.h"

namespace quenmar {

// The flat button of the brand: a square face in one colour with a centred caption
// in the other; inverted, the two swap. Without onPressed it looks the same and
// ignores clicks. Configured with what it shows already, it changes nothing.
class BrandButton : public PressableButton {
public:
    static constexpr int defaultWidth = 62;
    static constexpr int defaultHeight = 16;

    struct Params {
        QString text{};
        std::function<void()> onPressed{};
        QColor backColor = BrandStyles::buttonBackgroundColor;
        bool border = false;
        int fontSize = BrandStyles::buttonSize;
        QColor foreColor = BrandStyles::brandColor;
        std::optional<int> height{};
        bool invert = false;
        std::optional<int> width{};
    };

    explicit BrandButton(QWidget* parent = nullptr);
    explicit BrandButton(Params params, QWidget* parent = nullptr);

    void configure(Params params);
    const Params& params() const { return params_; }

    QColor textColor() const { return params_.invert ? params_.backColor : params_.foreColor; }
    QColor fillColor() const { return params_.invert ? params_.foreColor : params_.backColor; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the two draw the same button (their actions aside).
    static bool looksAlike(const Params& one, const Params& other);
    void showLook();
    void showPressable();

    Params params_;
};

}  // namespace quenmar
