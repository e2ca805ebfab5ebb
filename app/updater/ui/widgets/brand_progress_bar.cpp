#include "updater/ui/widgets/brand_progress_bar.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "updater/ui/brand_styles.h"

namespace quenmar {

BrandProgressBar::BrandProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, 100);
    setTextVisible(false);
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double BrandProgressBar::fractionOf(double progress) {
    return std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
}

int BrandProgressBar::percentOf(double progress) { return static_cast<int>(std::round(fractionOf(progress) * 100)); }

void BrandProgressBar::setProgress(double progress) {
    const double fraction = fractionOf(progress);
    setValue(percentOf(progress));
    if (fraction != fraction_) {
        fraction_ = fraction;
        update();
    }
}

void BrandProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BrandStyles::buttonBackgroundColor);
    painter.fillRect(QRectF(0, 0, width() * fraction_, height()), BrandStyles::brandColor);
}

}  // namespace quenmar
