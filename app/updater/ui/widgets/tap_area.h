#pragma once

#include <functional>

#include "updater/ui/widgets/pressable_button.h"

class QPainter;

namespace quenmar {

// A block whose whole box is one click area when it has an action: a button to the
// keyboard and to assistive technology, named by its caption or title. Without an
// action it takes no focus, does not react to the pointer, and assistive technology
// sees a plain group.
class TapArea : public PressableButton {
    Q_OBJECT

public:
    explicit TapArea(QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return static_cast<bool>(onTap_); }
    // The pointer is over a tappable area.
    bool isHovered() const { return hovered_; }

protected:
    virtual void hoverChanged() {}
    // The toolkit's ink on a tappable block: a faint shade under the pointer, a
    // deeper one while pressed.
    void paintInk(QPainter& painter) const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> onTap_;
    bool hovered_ = false;
};

}  // namespace quenmar
