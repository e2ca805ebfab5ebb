#pragma once

#include <QWidget>

namespace quenmar {

// The bar of a running job: a flat track 8 high, filled from the left. Any value
// is safe: the fraction is clamped to 0..1 and a value that is not finite counts
// as 0. Assistive technology reads it as a progress bar with a percentage. A new
// value repaints the bar only when its filled part gains or loses a whole pixel,
// and is told to assistive technology only as a new percentage.
class BrandProgressBar : public QWidget {
public:
    static constexpr int barHeight = 8;

    explicit BrandProgressBar(QWidget* parent = nullptr);

    // The fraction drawn for a progress value.
    static double fractionOf(double progress);
    // The whole number nearest to the fraction times 100, halves away from zero.
    static int percentOf(double progress);

    void setProgress(double progress);
    double fraction() const { return fraction_; }
    int percent() const { return percent_; }
    // The filled part in whole pixels, as drawn now.
    int filledWidth() const { return filledWidth(fraction_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The filled part in whole pixels, at the bar's width now.
    int filledWidth(double fraction) const;

    double fraction_ = 0;
    int percent_ = 0;
};

}  // namespace quenmar
