#pragma once

#include <QFont>
#include <QWidget>
#include <optional>

class QPlainTextEdit;

namespace toolkit {

class TextEditingController;

// The toolkit's outlined entry field: a rounded outline whose colour and width
// follow the enabled, focused and error states, and a label that rests inside the
// empty field (level with its first line) and floats onto the outline once the
// field has focus or text. It shows minLines to maxLines lines and grows with its
// text up to maxLines (without maxLines, without limit); with maxLines 1 it is a
// single line that takes no line breaks.
class OutlinedTextField : public QWidget {
public:
    struct Params {
        QString label{};
        TextEditingController* controller = nullptr;
        std::optional<int> minLines{};
        std::optional<int> maxLines{};
        QFont textFont{};
        QColor textColor{};
        QFont labelFont{};
        bool error = false;

        bool operator==(const Params&) const = default;
    };

    explicit OutlinedTextField(QWidget* parent = nullptr);

    void configure(const Params& params);
    QPlainTextEdit* editor() const { return editor_; }
    // The outline's current colour and width, as drawn.
    QColor outlineColor() const;
    int outlineWidth() const;
    bool labelFloats() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int visibleLines() const;
    int contentHeight() const;
    QFont labelFont(bool floating) const;
    int outlineTop() const;
    int textTop() const;
    QRectF labelRect(bool floating) const;

    Params params_;
    QPlainTextEdit* editor_;
};

}  // namespace toolkit
