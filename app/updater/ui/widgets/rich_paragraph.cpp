/*
 * Lays out a paragraph of styled spans with QTextLayout and places one TapArea child over the text
 * of each mouse region span. configure rebuilds the laid-out text, the link ranges and the tap
 * areas. The layout is built anew from the stored spans at each request, for size hints, painting
 * and region placement alike; nothing is kept between them. A resize moves the tap areas to where
 * their text now wraps.
 */
#include "updater/ui/widgets/rich_paragraph.h"

#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "updater/ui/widgets/tap_area.h"

namespace quenmar {

namespace {

const QChar noBreakSpace(0x00A0);
// Wide enough for any paragraph on one line.
constexpr int unbounded = 1 << 20;

// The text run of either kind of span, so layout and reading treat links and plain runs alike.
const TextSpan& runOf(const InlineSpan& span) {
    if (const auto* region = std::get_if<MouseRegionSpan>(&span))
        return region->text;
    return std::get<TextSpan>(span);
}

}  // namespace

RichParagraph::RichParagraph(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

RichParagraph::~RichParagraph() = default;

void RichParagraph::configure(std::vector<InlineSpan> spans) {
    spans_ = std::move(spans);
    laidOut_.clear();
    regionRanges_.clear();
    std::vector<const MouseRegionSpan*> links;
    for (const InlineSpan& span : spans_) {
        QString text = runOf(span).text;
        if (const auto* region = std::get_if<MouseRegionSpan>(&span)) {
            // A link stays whole on one line.
            text.replace(QLatin1Char(' '), noBreakSpace);
            // Swapping blanks keeps the length, so the range counts hold in laidOut_ and in the
            // spans' own texts alike: "Read " then the link "the terms" gives the range {5, 9}.
            regionRanges_.push_back({int(laidOut_.size()), int(text.size())});
            links.push_back(region);
        }
        laidOut_ += text;
    }
    // Surplus areas from an earlier configure are deleted from the end and missing ones are
    // created and shown; afterwards regions_ matches the links one to one, in order.
    while (regions_.size() > links.size()) {
        delete regions_.back();
        regions_.pop_back();
    }
    while (regions_.size() < links.size()) {
        regions_.push_back(new TapArea(this));
        regions_.back()->show();
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Areas are reused, so each one gets its link's action and name anew.
        regions_[i]->setOnTap(links[i]->onTap);
        regions_[i]->setAccessibleName(links[i]->text.text);
    }
    setAccessibleName(text());
    updateGeometry();
    placeRegions();
    update();
}

QString RichParagraph::text() const {
    QString whole;
    for (const InlineSpan& span : spans_)
        whole += runOf(span).text;
    return whole;
}

std::unique_ptr<QTextLayout> RichParagraph::layoutAt(int width) const {
    // The layout runs on laidOut_ while the format lengths come from the spans' texts; both agree
    // because only blanks were replaced.
    auto layout = std::make_unique<QTextLayout>(laidOut_, BrandStyles::font(TextStyle{}));
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    for (const InlineSpan& span : spans_) {
        const TextSpan& run = runOf(span);
        QTextCharFormat format;
        format.setFont(BrandStyles::font(run.style));
        format.setForeground(BrandStyles::color(run.style));
        format.setFontUnderline(run.underline);
        formats.append({at, int(run.text.size()), format});
        at += int(run.text.size());
    }
    layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    qreal top = 0;
    // Each line's top is the sum of the heights of the lines above it.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, top));
        top += line.height();
    }
    layout->endLayout();
    return layout;
}

// Rounded up so a fractional last line is never cut off.
int RichParagraph::heightForWidth(int width) const { return int(std::ceil(layoutAt(width)->boundingRect().height())); }

QSize RichParagraph::sizeHint() const {
    // Laid out 1 << 20 pixels wide, the paragraph does not wrap, so its widest line is its natural
    // width; the height follows from that width.
    const int natural = int(std::ceil(layoutAt(unbounded)->maximumWidth()));
    return {natural, heightForWidth(natural)};
}

// The width may shrink to nothing, but the height is the wrapped text's height at the current
// width.
QSize RichParagraph::minimumSizeHint() const { return {0, heightForWidth(width())}; }

void RichParagraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Painting lays out at the current width, the same layout placeRegions measures, so areas and
    // drawn text line up.
    layoutAt(width())->draw(&painter, QPointF(0, 0));
}

void RichParagraph::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRegions();
}

void RichParagraph::placeRegions() {
    if (regions_.empty())
        return;
    const auto layout = layoutAt(width());
    // Each box runs from the link's start to its end on the line that holds its start; the
    // no-break spaces keep the whole link on that line.
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const Region& range = regionRanges_[i];
        const QTextLine line = layout->lineForTextPosition(range.start);
        // A start with no line leaves its area where it was.
        if (!line.isValid())
            continue;
        const qreal left = line.cursorToX(range.start);
        const qreal right = line.cursorToX(range.start + range.length);
        regions_[i]->setGeometry(QRectF(left, line.y(), right - left, line.height()).toAlignedRect());
    }
}

}  // namespace quenmar
