#pragma once

#include <QPlainTextEdit>

namespace quenmar {

// A long text to read: read-only, in size 10, scrolling vertically with a slim
// thumb with round ends that can be dragged. It opens with the first part of the
// text and takes the rest in parts on the following turns of the event loop, so a
// log of megabytes opens at once and never holds the window.
class LogView : public QPlainTextEdit {
public:
    // Characters taken per turn of the loop.
    static constexpr qsizetype pieceSize = 256 * 1024;

    // wanted: the size it asks for; a dialog around it may give it less.
    LogView(const QString& text, QSize wanted, QWidget* parent = nullptr);

    QSize sizeHint() const override { return wanted_; }
    // Whether the whole text has been taken.
    bool isComplete() const { return taken_ == text_.size(); }

private:
    void takePiece();

    QSize wanted_;
    QString text_;
    qsizetype taken_ = 0;
};

}  // namespace quenmar
