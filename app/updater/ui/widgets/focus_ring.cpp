#include "updater/ui/widgets/focus_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QPainter>
#include <QProxyStyle>

#include "updater/ui/brand_styles.h"

namespace quenmar {

namespace {

constexpr int ringSpan = BrandStyles::focusRingWidth + BrandStyles::focusRingGap;

// The frame lies above everything around the control, outside its edges: the ring
// never covers what the control shows, and no neighbour or parent covers the ring.
class RingStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return ringSpan;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

class RingFrame : public QFocusFrame {
public:
    RingFrame(QWidget* parent, QStyle* style) : QFocusFrame(parent) { setStyle(style); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const auto band = [&](int from, int to, const QColor& color) {
            const QRect outer = rect().adjusted(from, from, -from, -from);
            painter.setClipRegion(QRegion(outer).subtracted(QRegion(rect().adjusted(to, to, -to, -to))));
            painter.fillRect(outer, color);
        };
        band(0, BrandStyles::focusRingWidth, BrandStyles::titleColor);
        band(BrandStyles::focusRingWidth, ringSpan, BrandStyles::pageBackgroundColor);
    }
};

// What the keyboard presses or opens; a text field shows its focus itself.
bool takesRing(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget);
}

}  // namespace

void FocusRing::follow() {
    static QPointer<FocusRing> ring;
    if (!ring)
        ring = new FocusRing();
}

FocusRing::FocusRing() : QObject(qApp), style_(new RingStyle()) {
    style_->setParent(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { surround(now); });
}

// The frame, wherever it lies, goes before the style it draws with.
FocusRing::~FocusRing() { delete frame_.data(); }

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboard(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    // A window coming to the front gives its focus to its first control on its own.
    case QEvent::WindowActivate:
        setKeyboard(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::setKeyboard(bool keyboard) {
    if (keyboard == keyboard_)
        return;
    keyboard_ = keyboard;
    surround(QApplication::focusWidget());
}

void FocusRing::surround(QWidget* focus) {
    QWidget* target = keyboard_ && focus && takesRing(focus) ? focus : nullptr;
    if (!target) {
        if (frame_)
            frame_->setWidget(nullptr);
        return;
    }
    // A window that goes takes the frame with it.
    if (!frame_)
        frame_ = new RingFrame(target->window(), style_);
    frame_->setWidget(target);
}

}  // namespace quenmar
