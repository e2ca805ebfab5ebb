#pragma once

#include <functional>

#include "updater/ui/widgets/pressable_button.h"

namespace quenmar {

// An on/off switch that shows the value it is given: flipping it only calls
// onChanged with the new value, and the page shows that value when it rebuilds.
class BrandSwitch : public PressableButton {
public:
    explicit BrandSwitch(QWidget* parent = nullptr);

    void configure(bool value, std::function<void(bool)> onChanged);
    bool value() const { return isChecked(); }

    QSize sizeHint() const override;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(bool)> onChanged_;
    bool configuring_ = false;  // setChecked from configure, not a user's flip
};

}  // namespace quenmar
