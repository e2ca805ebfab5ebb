#pragma once

#include <QWidget>
#include <optional>

#include "updater/ui/brand_styles.h"

namespace quenmar {

// A plain text wrapped at word boundaries over as many lines as its width needs,
// each line lineHeight times the font size high (absent: the font's own line
// height); with maxLines, the text ends after that many lines, the last one cut
// with an ellipsis. Assistive technology reads the whole text.
class WrappedText : public QWidget {
public:
    struct Params {
        QString text{};
        TextStyle style{};
        std::optional<int> maxLines{};
        std::optional<double> lineHeight{};
    };

    explicit WrappedText(QWidget* parent = nullptr);

    void configure(const Params& params);
    const QString& text() const { return params_.text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;
    int lineStep() const;

    Params params_;
};

}  // namespace quenmar
