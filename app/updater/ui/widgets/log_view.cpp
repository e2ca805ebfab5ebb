/*
 * Fills a read-only plain text edit with a long text in pieces. The constructor styles the view
 * and takes the first piece at once; each piece then posts the next one to the event loop until
 * taken_ reaches the text's size. Every piece is appended at the document's end, so the pieces
 * join in order into the whole text. An empty text inserts nothing and is complete at once.
 */
#include "updater/ui/widgets/log_view.h"

#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>

#include "toolkit/completer.h"
#include "updater/ui/brand_styles.h"

namespace quenmar {

namespace {

constexpr int logSize = 10;

const QString thumbStyle = QStringLiteral(
    "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
    "QScrollBar::handle:vertical { background: rgba(21, 36, 54, 90); border-radius: 4px; min-height: 32px; }"
    "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: rgba(38, 106, 157, 160); }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");

}  // namespace

LogView::LogView(const QString& text, QSize wanted, QWidget* parent)
    : QPlainTextEdit(parent), wanted_(wanted), text_(text) {
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(BrandStyles::font(logSize, BrandStyles::w400));
    QPalette colors = palette();
    colors.setColor(QPalette::Text, BrandStyles::defaultColor);
    setPalette(colors);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setStyleSheet(thumbStyle);
    setAccessibleName(QStringLiteral("Logs"));
    document()->setUndoRedoEnabled(false);
    takePiece();
}

void LogView::takePiece() {
    // With 600000 characters and nothing taken, end starts at 262144 and then moves back to just
    // after the last line break before it.
    qsizetype end = std::min(text_.size(), taken_ + pieceSize);
    if (end < text_.size()) {
        // A piece ends after a line break, or at least never inside a character.
        const qsizetype lineEnd = text_.lastIndexOf(QLatin1Char('\n'), end - 1);
        // A piece with no line break of its own keeps its full size, stepping back one only so as
        // not to split a surrogate pair.
        if (lineEnd >= taken_)
            end = lineEnd + 1;
        else if (text_.at(end - 1).isHighSurrogate())
            --end;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text_.sliced(taken_, end - taken_));
    taken_ = end;
    if (isComplete())
        return;
    // The guarded pointer makes the call do nothing once the view has been deleted.
    toolkit::postToLoop([view = QPointer<LogView>(this)] {
        if (view)
            view->takePiece();
    });
}

}  // namespace quenmar
