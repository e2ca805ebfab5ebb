#pragma once

#include <QProgressBar>

namespace quenmar {

// The bar of a running job: a flat track 8 high, filled from the left. Any value
// is safe: the fraction is clamped to 0..1 and a value that is not finite counts
// as 0. Assistive technology reads it as a percentage.
class BrandProgressBar : public QProgressBar {
public:
    static constexpr int barHeight = 8;

    explicit BrandProgressBar(QWidget* parent = nullptr);

    // The fraction drawn for a progress value.
    static double fractionOf(double progress);
    // The whole number nearest to the fraction times 100, halves away from zero.
    static int percentOf(double progress);

    void setProgress(double progress);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
};

}  // namespace quenmar
