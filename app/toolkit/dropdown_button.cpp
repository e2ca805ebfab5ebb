#include "toolkit/dropdown_button.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStyledItemDelegate>

namespace toolkit {

namespace {
const QColor hintColor = QColor::fromRgba(0x99000000);
const QColor arrowColor = QColor::fromRgba(0xFF616161);
const QColor underlineColor = QColor::fromRgba(0xFFBDBDBD);
constexpr int arrowBox = 24;
constexpr int narrowest = 88;
// The list's entries, as the toolkit's menu draws them.
constexpr int entryHeight = 48;
constexpr int entryInset = 16;
const QColor entryText = QColor::fromRgba(0xDD000000);
const QColor entryShade = QColor::fromRgba(0x14000000);

// An entry of the open list: its label in the button's font, inset from the left,
// on a light shade while it is the current or hovered one.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int text = option.fontMetrics.horizontalAdvance(index.data().toString());
        return {text + 2 * entryInset, entryHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(option.rect, entryShade);
        painter->setFont(option.font);
        painter->setPen(entryText);
        painter->drawText(option.rect.adjusted(entryInset, 0, -entryInset, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle,
                                                        option.rect.width() - 2 * entryInset));
        painter->restore();
    }
};

}  // namespace

DropdownButton::DropdownButton(QWidget* parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(faceHeight);
    // The list as the toolkit's menu draws it: a plain white sheet of tall entries.
    setItemDelegate(new EntryDelegate(this));
    view()->setStyleSheet(QStringLiteral("QAbstractItemView { background: white; border: none; outline: 0; }"));
    // Only the user's choice reaches onChanged, never a configure.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || std::size_t(index) >= params_.entries.size())
            return;
        // A copy: the handler may reconfigure the button.
        if (const auto changed = params_.onChanged)
            changed(params_.entries[std::size_t(index)].value);
    });
}

void DropdownButton::configure(Params params) {
    const bool newEntries = params.entries != params_.entries;
    // The page configures it at every rebuild; only a change of what it draws repaints it.
    const bool redraw = newEntries || params.hint != params_.hint || params.value != params_.value ||
                        params.font != params_.font || params.textColor != params_.textColor;
    params_ = std::move(params);
    if (font() != params_.font) {
        setFont(params_.font);
        view()->setFont(params_.font);
    }
    setPlaceholderText(params_.hint);
    // Rebuilding the list would close an open popup: only a new list does.
    if (newEntries)
        holdEntries(isVisible());
    else
        showChoice();
    if (!redraw)
        return;
    updateToolTip();
    update();
}

void DropdownButton::holdEntries(bool hold) {
    const QSignalBlocker quiet(this);
    clear();
    if (hold) {
        for (const Entry& entry : params_.entries)
            addItem(entry.label, entry.value);
    }
    showChoice();
}

void DropdownButton::showChoice() {
    int chosen = -1;
    if (params_.value && count() > 0) {
        for (std::size_t i = 0; i < params_.entries.size(); ++i)
            if (params_.entries[i] == *params_.value)
                chosen = int(i);
    }
    if (chosen != currentIndex()) {
        const QSignalBlocker quiet(this);
        setCurrentIndex(chosen);
    }
}

// Assistive technology reads the entries of a hidden list as showing, and the last
// one chosen as focused (a step of a wizard left behind): only a shown button holds
// them. The window's own hiding (minimised) changes nothing.
void DropdownButton::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    if (!event->spontaneous())
        holdEntries(true);
}

void DropdownButton::hideEvent(QHideEvent* event) {
    QComboBox::hideEvent(event);
    if (!event->spontaneous())
        holdEntries(false);
}

QString DropdownButton::shownText() const { return params_.value ? params_.value->label : params_.hint; }

QSize DropdownButton::sizeHint() const {
    int widest = QFontMetrics(params_.font).horizontalAdvance(params_.hint);
    for (const Entry& entry : params_.entries)
        widest = std::max(widest, QFontMetrics(params_.font).horizontalAdvance(entry.label));
    return {widest + arrowBox, faceHeight};
}

QSize DropdownButton::minimumSizeHint() const { return {narrowest, faceHeight}; }

QRect DropdownButton::textRect() const { return rect().adjusted(0, 0, -arrowBox, -1); }

QString DropdownButton::fittedText() const {
    return QFontMetrics(params_.font).elidedText(shownText(), Qt::ElideMiddle, textRect().width());
}

// The whole text when the face had to cut it short (a long volume path).
void DropdownButton::updateToolTip() { setToolTip(fittedText() == shownText() ? QString() : shownText()); }

void DropdownButton::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void DropdownButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(params_.font);
    painter.setPen(showsHint() ? hintColor : params_.textColor);
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fittedText());

    const QPointF centre(width() - arrowBox / 2.0, height() / 2.0);
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-5, -2.5));
    arrow.lineTo(centre + QPointF(5, -2.5));
    arrow.lineTo(centre + QPointF(0, 2.5));
    arrow.closeSubpath();
    painter.fillPath(arrow, arrowColor);

    painter.fillRect(QRect(0, height() - 1, width(), 1), underlineColor);
}

}  // namespace toolkit
