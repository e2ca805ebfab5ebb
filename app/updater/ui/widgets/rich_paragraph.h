#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "updater/ui/widgets/mouse_region_span.h"

class QTextLayout;

namespace quenmar {

class TapArea;

// A paragraph of spans in their own styles, wrapped at word boundaries over the
// width it is given. Each mouse region span is a click area over its text (a button
// named by that text to the keyboard and to assistive technology).
class RichParagraph : public QWidget {
public:
    explicit RichParagraph(QWidget* parent = nullptr);
    ~RichParagraph() override;

    void configure(std::vector<InlineSpan> spans);
    const std::vector<InlineSpan>& spans() const { return spans_; }
    // The whole text as read.
    QString text() const;
    // The click areas of the mouse region spans, in order.
    const std::vector<TapArea*>& regions() const { return regions_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Region {
        int start;
        int length;
    };

    // The text laid out in lines at width, the first line at the top.
    std::unique_ptr<QTextLayout> layoutAt(int width) const;
    void placeRegions();

    std::vector<InlineSpan> spans_;
    // The text as laid out: a link's blanks do not break.
    QString laidOut_;
    std::vector<Region> regionRanges_;
    std::vector<TapArea*> regions_;
};

}  // namespace quenmar
