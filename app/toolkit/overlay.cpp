/*
 * Keeps one content widget over its host behind a scrim: the overlay is a child of the host, sized
 * to the host's whole rect, and places the content centred or along the left edge. Event filters
 * on the host and the content redo the geometry when the host resizes or the content asks for a
 * new layout. open() remembers where focus was and moves it inside. A handler on every application
 * focus change pulls focus back into the top overlay when it lands elsewhere in the host.
 * dismiss() hands focus back, or to the next open overlay below.
 */
#include "toolkit/overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "toolkit/focus_chain.h"

namespace toolkit {

namespace {
// Room a centred content keeps from the window's edges.
constexpr int edgeInset = 24;
}  // namespace

Overlay::Overlay(QWidget* host, QWidget* content, Placement placement, QColor scrim)
    : QWidget(host), host_(host), content_(content), placement_(placement), scrim_(scrim) {
    // Reparented so the content draws above the scrim and is deleted with the overlay.
    content_->setParent(this);
    // Lets the overlay itself hold focus when its content has nothing to focus, which focusInside
    // falls back to.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    host_->installEventFilter(this);
    content_->installEventFilter(this);
    // Every focus change in the application passes through keepFocusInside, even while the overlay
    // is hidden; that method ignores them unless this is the host's top open overlay.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocusInside(now); });
}

// Destroying the children below moves the focus; by then this is no longer an overlay.
Overlay::~Overlay() { disconnect(qApp, &QApplication::focusChanged, this, nullptr); }

void Overlay::open(QWidget* focus) {
    // Held in a QPointer, so it turns null if that widget is deleted while the overlay is open.
    focusBefore_ = QApplication::focusWidget();
    firstFocus_ = focus;
    // The geometry is set before show, because the host's Resize events are only followed while
    // the overlay is visible.
    setGeometry(host_->rect());
    placeContent();
    show();
    // Raising puts it last among the host's children, which is how topmost finds it.
    raise();
    focusInside();
}

void Overlay::dismiss() {
    // A second dismiss returns here, so onDismissed and the focus hand-back run once per opening.
    if (!isVisible())
        return;
    hide();
    // Focus goes back where it was, unless that now lies behind another barrier.
    Overlay* below = topmost(host_);
    // For example, a drawer opened from inside an open dialog: on closing, the dialog is below and
    // contains the old focus, so focus returns there. An old focus in the page behind the dialog
    // instead sends focus into the dialog.
    if (focusBefore_ && (!below || below->isAncestorOf(focusBefore_)))
        focusBefore_->setFocus(Qt::OtherFocusReason);
    else if (below)
        below->focusInside();
    if (onDismissed)
        onDismissed();
}

Overlay* Overlay::topmost(const QWidget* host) {
    // Raising moves a widget to the end of its parent's children.
    const QObjectList& children = host->children();
    // Walks from the last child back, so the overlay raised most recently wins; only direct
    // children of host count.
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        auto* overlay = qobject_cast<Overlay*>(*child);
        if (overlay && overlay->isVisible())
            return overlay;
    }
    return nullptr;
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize && isVisible())
        setGeometry(host_->rect());
    else if (watched == content_ && event->type() == QEvent::LayoutRequest)
        placeContent();
    // Passes every event on, so the host and the content still get their own handling.
    return QWidget::eventFilter(watched, event);
}

void Overlay::focusInside() {
    const QList<QWidget*> chain = focusChain(this);
    // firstFocus_ is null when open() got no focus target, or turns null if that widget is
    // deleted, and then falls through.
    if (chain.contains(firstFocus_.data()))
        firstFocus_->setFocus(Qt::OtherFocusReason);
    else if (chain.isEmpty())
        setFocus(Qt::OtherFocusReason);
    else
        chain.first()->setFocus(Qt::OtherFocusReason);
}

bool Overlay::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = focusChain(this);
    // Returning true even with nothing to focus keeps Tab from moving focus out of the overlay.
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    // With 3 controls, Tab on index 2 gives (2+1)%3 = 0 and Shift+Tab on index 0 gives (0+2)%3 =
    // 2, so focus wraps; focus outside the chain (at −1) goes to the first control.
    const qsizetype target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Overlay::keepFocusInside(QWidget* now) {
    // Focus already inside this overlay, or while an overlay above it is on top, is left alone;
    // the overlay on top does the correcting.
    if (!now || now == this || isAncestorOf(now) || topmost(host_) != this)
        return;
    // Focus moving to a widget outside the host, such as another window, is not pulled back.
    if (host_->isAncestorOf(now))
        focusInside();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        cancel();
    // Every key is accepted so nothing reaches the host behind.
    event->accept();
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // The content is a child of the overlay, so its geometry and the click position share one
    // coordinate system.
    if (!content_->geometry().contains(event->position().toPoint()))
        cancel();
    event->accept();
}

void Overlay::cancel() {
    // A copy: what it runs may take the overlay down.
    if (const auto onCancelled = onCancel)
        onCancelled();
    else
        dismiss();
}

// Swallowed so that what lies behind does not scroll.
void Overlay::wheelEvent(QWheelEvent* event) { event->accept(); }

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), scrim_);
}

void Overlay::resizeEvent(QResizeEvent*) { placeContent(); }

void Overlay::placeContent() {
    if (placement_ == Placement::start) {
        // A drawer keeps its hinted width, clamped to the overlay's, and takes the full height.
        content_->setGeometry(0, 0, std::min(content_->sizeHint().width(), width()), height());
        return;
    }
    // For an 800×600 overlay, room is 752×552; a hint of 400×900 is bounded to 400×552 and placed
    // at (200, 24).
    const QSize room = size() - QSize(2 * edgeInset, 2 * edgeInset);
    QSize wanted = content_->sizeHint().boundedTo(room);
    if (content_->hasHeightForWidth())
        wanted.setHeight(std::min(content_->heightForWidth(wanted.width()), room.height()));
    content_->setGeometry(QRect(QPoint((width() - wanted.width()) / 2, (height() - wanted.height()) / 2), wanted));
}

}  // namespace toolkit
