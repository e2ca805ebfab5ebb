/*
 * Draws a text wrapped over as many lines as its width needs. configure stores the parameters and
 * asks for new layout and painting only when something visible changed. linesFor breaks the text
 * at a given width and is recomputed on every call, with no cache. heightForWidth, sizeHint and
 * paintEvent all work from its line count and from lineStep.
 */
#include "updater/ui/widgets/wrapped_text.h"

#include <QPainter>
#include <QTextLayout>

namespace quenmar {

WrappedText::WrappedText(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The params are stored even when nothing visible changed, so a later comparison always starts
// from the latest call. Only a change of text, font, colour, maxLines or lineHeight relayouts and
// repaints the widget.
void WrappedText::configure(const Params& params) {
    const QFont font = BrandStyles::font(params.style);
    const bool same = params.text == params_.text && font == this->font() &&
                      BrandStyles::color(params.style) == BrandStyles::color(params_.style) &&
                      params.maxLines == params_.maxLines && params.lineHeight == params_.lineHeight;
    params_ = params;
    if (same)
        return;
    setFont(font);
    setAccessibleName(params_.text);
    updateGeometry();
    update();
}

// With lineHeight 1.5 and a 16 px font, a line is qRound(24.0) = 24 px high.
int WrappedText::lineStep() const {
    if (params_.lineHeight)
        return qRound(*params_.lineHeight * font().pixelSize());
    return fontMetrics().lineSpacing();
}

QStringList WrappedText::linesFor(int width) const {
    QString text = params_.text;
    // QTextLayout breaks lines at LineSeparator but not at '\n', so explicit newlines become hard
    // breaks.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        if (params_.maxLines && lines.size() + 1 == *params_.maxLines) {
            // The last line allowed takes the rest, cut where it no longer fits.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(fontMetrics().elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // A hard break leaves its LineSeparator at the end of the line's text; it is stripped here
        // so that it is not drawn.
        lines.append(text.mid(line.textStart(), line.textLength()).replace(QChar::LineSeparator, QString()));
    }
    layout.endLayout();
    return lines;
}

QStringList WrappedText::shownLines() const { return linesFor(width()); }

int WrappedText::heightForWidth(int width) const {
    // Never less than one line high, even when the text gives no lines. For example, 3 lines at a
    // 20 px step give 60.
    return static_cast<int>(std::max<qsizetype>(linesFor(width).size(), 1)) * lineStep();
}

QSize WrappedText::sizeHint() const {
    // The natural width is the whole text measured on one line, so the hint asks for no wrapping.
    const int natural = fontMetrics().horizontalAdvance(params_.text);
    return {natural, heightForWidth(natural)};
}

// The widget may shrink to zero width, but it always keeps the height of one line.
QSize WrappedText::minimumSizeHint() const { return {0, lineStep()}; }

void WrappedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(BrandStyles::color(params_.style));
    const QFontMetrics metrics = fontMetrics();
    const int step = lineStep();
    // The room a taller line adds is shared above and below the glyphs.
    const int baseline = (step - metrics.height()) / 2 + metrics.ascent();
    const QStringList lines = shownLines();
    for (qsizetype index = 0; index < lines.size(); ++index)
        painter.drawText(0, static_cast<int>(index) * step + baseline, lines[index]);
}

}  // namespace quenmar
