#include "updater/ui/widgets/brand_text.h"

namespace quenmar {

BrandText::BrandText(const QString& text, const TextStyle& style, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Inside a click area (a button to Qt) a label would draw in the button's text
    // role; the style's colour is the window text.
    setForegroundRole(QPalette::WindowText);
    configure(text, style);
}

void BrandText::configure(const QString& text, const TextStyle& style) {
    setStyle(style);
    if (text != this->text())
        setText(text);
}

void BrandText::setStyle(const TextStyle& style) {
    const QFont font = BrandStyles::font(style);
    if (font != this->font())
        setFont(font);
    const QColor color = BrandStyles::color(style);
    if (palette().color(QPalette::WindowText) != color) {
        QPalette colors = palette();
        colors.setColor(QPalette::WindowText, color);
        setPalette(colors);
    }
}

}  // namespace quenmar
