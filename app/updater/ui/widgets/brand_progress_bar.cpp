/*
 * Draws a flat progress track and reports its value to assistive technology. The constructor
 * registers, once per process, an accessibility factory that wraps each BrandProgressBar in
 * ProgressAccessible, which reads percent() back from the bar. setProgress clamps the value,
 * repaints only when the filled width in pixels changes, and raises a value-change event only when
 * the rounded percentage changes while the bar is visible.
 */
#include "updater/ui/widgets/brand_progress_bar.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "updater/ui/brand_styles.h"

namespace quenmar {

namespace {

// As wide as the toolkit's own bar is at the least.
constexpr int leastWidth = 95;

class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(BrandProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // Hands out the value interface so a reader can query the current, minimum and maximum values;
    // every other interface type comes from the widget base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return bar()->percent(); }
    // Read only.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    BrandProgressBar* bar() const { return static_cast<BrandProgressBar*>(widget()); }
};

// Qt asks each installed factory in turn, so returning null for anything that is not a
// BrandProgressBar leaves other widgets to the other factories.
QAccessibleInterface* progressAccessible(const QString&, QObject* object) {
    auto* bar = dynamic_cast<BrandProgressBar*>(object);
    return bar ? new ProgressAccessible(bar) : nullptr;
}

}  // namespace

BrandProgressBar::BrandProgressBar(QWidget* parent) : QWidget(parent) {
    static std::once_flag factory;
    // The factory list is process-wide, so installing the factory in every constructor would add
    // it again for each new bar.
    std::call_once(factory, [] { QAccessible::installFactory(progressAccessible); });
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double BrandProgressBar::fractionOf(double progress) {
    // NaN and infinities become 0, so a NaN progress draws an empty bar and reads as 0 %.
    return std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
}

int BrandProgressBar::percentOf(double progress) { return static_cast<int>(std::round(fractionOf(progress) * 100)); }

int BrandProgressBar::filledWidth(double fraction) const { return static_cast<int>(std::lround(width() * fraction)); }

// Example at width 200 while showing 0.5: 0.502 gives lround(100.4) = 100 pixels and a percentage
// of 50, so there is neither a repaint nor an event; 0.506 gives 101 pixels and 51 %, so there are
// both.
void BrandProgressBar::setProgress(double progress) {
    const double fraction = fractionOf(progress);
    // Both widths use the current width, and the old one is taken before fraction_ is overwritten.
    const bool redraw = filledWidth(fraction) != filledWidth(fraction_);
    fraction_ = fraction;
    if (redraw)
        update();
    const int percent = percentOf(progress);
    if (percent == percent_)
        return;
    percent_ = percent;
    if (isVisible()) {
        QAccessibleValueChangeEvent event(this, percent_);
        QAccessible::updateAccessibility(&event);
    }
}

QSize BrandProgressBar::sizeHint() const { return {leastWidth, barHeight}; }

QSize BrandProgressBar::minimumSizeHint() const { return sizeHint(); }

void BrandProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BrandStyles::buttonBackgroundColor);
    painter.fillRect(QRect(0, 0, filledWidth(fraction_), height()), BrandStyles::brandColor);
}

}  // namespace quenmar
