/*
 * Draws a rounded outline around a plain-text editor child, with a label that rests level with the
 * first line and floats onto the outline, in a gap cut from it, while the editor has focus or
 * text. configure adopts a controller's document and the styles. The field's height follows the
 * document's line count, bounded by the min and max lines. Its look follows focus, hover and the
 * error flag; the event filter on the editor triggers repaints on focus changes.
 */
#include "toolkit/outlined_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>

#include "toolkit/text_editing_controller.h"

namespace toolkit {

namespace {
const QColor enabledOutline = QColor::fromRgba(0x61000000);
const QColor hoveredOutline = QColor::fromRgba(0xDD000000);
const QColor focusedOutline = QColor::fromRgba(0xFF2196F3);
const QColor errorOutline = QColor::fromRgba(0xFFD32F2F);
const QColor restingLabel = QColor::fromRgba(0x99000000);
constexpr double cornerRadius = 4;
constexpr int paddingX = 12;
// Between the outline and the text, above and below.
constexpr int paddingY = 10;
// The floating label sits on the outline, a little smaller, with a gap cut for it.
constexpr double floatingScale = 0.75;
constexpr int labelGap = 4;
}  // namespace

OutlinedTextField::OutlinedTextField(QWidget* parent) : QWidget(parent), editor_(new QPlainTextEdit(this)) {
    editor_->setFrameShape(QFrame::NoFrame);
    // Transparent, so the field's background shows behind the text.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAutoFillBackground(false);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No margin, so only the paddings below place the text.
    editor_->document()->setDocumentMargin(0);
    // The field sees the editor's focus changes and keys before the editor does.
    editor_->installEventFilter(this);
    editor_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 64); border-radius: 3px; min-height: "
                       "24px; margin: 1px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // Repaints as the mouse enters and leaves, so the hovered outline colour shows.
    setAttribute(Qt::WA_Hover);
    // Fixed height: the size hint, which grows and shrinks with the line count.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OutlinedTextField::configure(const Params& params) {
    // The page configures it at every rebuild; the same again changes nothing.
    if (params == params_)
        return;
    // Compared before params_ is overwritten.
    const bool newController = params.controller != params_.controller;
    params_ = params;
    // A null controller leaves the editor's current document in place.
    if (newController && params_.controller) {
        editor_->setDocument(params_.controller->document());
        // The controller's document brings its own margin; it is set to zero again, as in the
        // constructor.
        params_.controller->document()->setDocumentMargin(0);
        // A change in the line count changes the size hint, so the layout is asked again.
        connect(editor_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
        // Repaints, since whether the document is empty decides whether the label floats.
        connect(editor_->document(), &QTextDocument::contentsChanged, this, [this] { update(); });
    }
    if (editor_->font() != params_.textFont)
        editor_->setFont(params_.textFont);
    QPalette colors = editor_->palette();
    colors.setColor(QPalette::Text, params_.textColor);
    colors.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(colors);
    // A single line neither wraps nor shows a scroll bar.
    const bool singleLine = params_.maxLines == 1;
    editor_->setLineWrapMode(singleLine ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    editor_->setVerticalScrollBarPolicy(singleLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // New line limits can change the height.
    updateGeometry();
    update();
}

int OutlinedTextField::visibleLines() const {
    // The plain text layout measures its document in lines.
    const int lines = std::max(1, qRound(editor_->document()->documentLayout()->documentSize().height()));
    const int fewest = std::max(1, params_.minLines.value_or(1));
    // With minLines 2 and maxLines 3, a five-line document shows 3 lines and a one-line document
    // 2.
    return std::max(fewest, params_.maxLines ? std::min(lines, *params_.maxLines) : lines);
}

int OutlinedTextField::contentHeight() const {
    return visibleLines() * QFontMetrics(params_.textFont).lineSpacing() + 2;
}

QFont OutlinedTextField::labelFont(bool floating) const {
    QFont font = params_.labelFont;
    // A 16-pixel label floats at qRound(16 × 0.75) = 12 pixels.
    if (floating)
        font.setPixelSize(qRound(font.pixelSize() * floatingScale));
    return font;
}

// The outline's top runs through the middle of the floating label.
int OutlinedTextField::outlineTop() const { return (QFontMetrics(labelFont(true)).height() + 1) / 2; }

int OutlinedTextField::textTop() const { return outlineTop() + paddingY; }

// If the floating label is 15 pixels high, outlineTop is 8 and textTop 18; three lines of 20
// pixels make 18 + 62 + 10 = 90.
QSize OutlinedTextField::sizeHint() const { return {200, textTop() + contentHeight() + paddingY}; }

// The height is the hint's, since the height is fixed.
QSize OutlinedTextField::minimumSizeHint() const { return {2 * paddingX + 40, sizeHint().height()}; }

void OutlinedTextField::resizeEvent(QResizeEvent*) {
    // The editor fills the outline, inset paddingX at the sides, from textTop to paddingY above
    // the bottom.
    editor_->setGeometry(paddingX, textTop(), width() - 2 * paddingX, height() - textTop() - paddingY);
}

bool OutlinedTextField::labelFloats() const { return editor_->hasFocus() || !editor_->document()->isEmpty(); }

// The error colour comes before focus, and focus before hover.
QColor OutlinedTextField::outlineColor() const {
    if (params_.error)
        return errorOutline;
    if (editor_->hasFocus())
        return focusedOutline;
    return underMouse() ? hoveredOutline : enabledOutline;
}

int OutlinedTextField::outlineWidth() const { return editor_->hasFocus() ? 2 : 1; }

QRectF OutlinedTextField::labelRect(bool floating) const {
    const QFontMetricsF metrics(labelFont(floating));
    const QSizeF size(metrics.horizontalAdvance(params_.label), metrics.height());
    // Floating on the outline, or level with the first line.
    const double middle = floating ? outlineTop() : textTop() + QFontMetrics(params_.textFont).lineSpacing() / 2.0;
    // Starts at paddingX, like the text, and is centred vertically on middle.
    return {QPointF(paddingX, middle - size.height() / 2), size};
}

void OutlinedTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool floating = labelFloats();
    const QRectF label = labelRect(floating);
    const int lineWidth = outlineWidth();
    // Inset by half the pen, so the whole stroke stays inside the widget; the top runs at
    // outlineTop.
    const QRectF outline =
        QRectF(rect()).adjusted(lineWidth / 2.0, outlineTop() + lineWidth / 2.0, -lineWidth / 2.0, -lineWidth / 2.0);
    painter.save();
    // Under odd-even fill, the widget's rect minus the label's rect widened by labelGap on each
    // side: the outline is drawn everywhere but the gap for the label.
    if (floating && !params_.label.isEmpty()) {
        QPainterPath clip;
        clip.addRect(QRectF(rect()));
        clip.addRect(label.adjusted(-labelGap, 0, labelGap, 0));
        clip.setFillRule(Qt::OddEvenFill);
        painter.setClipPath(clip);
    }
    painter.setPen(QPen(outlineColor(), lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, cornerRadius, cornerRadius);
    // Restoring drops the clip before the label is drawn.
    painter.restore();

    if (params_.label.isEmpty())
        return;
    painter.setFont(labelFont(floating));
    // The label takes the error colour, then the focus colour, else the resting one; hover does
    // not change it.
    painter.setPen(params_.error ? errorOutline : (editor_->hasFocus() ? focusedOutline : restingLabel));
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, params_.label);
}

bool OutlinedTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Focus changes whether the label floats and the outline's colour and width.
            update();
            break;
        case QEvent::KeyPress: {
            // A single-line field takes no line breaks; the key goes on to the page.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (params_.maxLines == 1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                event->ignore();
                // Returning true keeps the editor from receiving the key.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace toolkit
