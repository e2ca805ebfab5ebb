#include "toolkit/rebuilder.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"

namespace toolkit {

namespace {

// What the screen takes to show a frame; Qt asks for frames more often than that.
qint64 refreshNanoseconds(const QWindow& window) {
    const double rate = window.screen() ? window.screen()->refreshRate() : 0;
    return static_cast<qint64>(1e9 / (rate > 0 ? rate : 60));
}

// Runs the rebuild when the window's frame comes, before the window paints it. A
// widget window repaints itself whole for a frame that it did not ask for; the
// rebuild's frame is taken here, so that only what the rebuild changed repaints.
class FrameFilter : public QObject {
public:
    // onFrame: whether the frame was the rebuild's.
    explicit FrameFilter(std::function<bool()> onFrame) : onFrame_(std::move(onFrame)) {}

    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest && onFrame_(); }

private:
    std::function<bool()> onFrame_;
};

}  // namespace

struct Rebuilder::State : std::enable_shared_from_this<State> {
    std::function<void()> rebuild;
    bool pending = false;
    QPointer<QWidget> shown;
    QPointer<QWindow> window;
    // Let go on a later turn: the frame it carries may be the one whose rebuild lets
    // the state go.
    std::unique_ptr<FrameFilter, void (*)(FrameFilter*)> filter{nullptr,
                                                                [](FrameFilter* frames) { frames->deleteLater(); }};

    // When the last rebuild at a frame began.
    QElapsedTimer sinceFrame;

    // A frame of the window: runs the pending rebuild, or, while the screen has not
    // shown the last one yet, asks for the next frame. Whether the frame was the
    // rebuild's.
    bool onFrame() {
        if (!pending)
            return false;
        if (window && sinceFrame.isValid() && sinceFrame.nsecsElapsed() < refreshNanoseconds(*window)) {
            window->requestUpdate();
            return true;
        }
        sinceFrame.start();
        return run();
    }

    // Whether a rebuild was pending.
    bool run() {
        if (!pending)
            return false;
        pending = false;
        // A copy, so that the owner may go away during its own rebuild.
        if (const auto copy = rebuild)
            runGuarded(copy);
        return true;
    }

    void onNextTurn() {
        postToLoop([state = shared_from_this()] { state->run(); });
    }

    // The window that shows the page now, watched for its frames; null while the
    // page is not on screen in one.
    QWindow* frameSource() {
        if (!shown || !shown->isVisible())
            return nullptr;
        QWindow* handle = shown->window()->windowHandle();
        if (!handle || handle == window)
            return handle;
        const std::weak_ptr<State> weak = weak_from_this();
        if (!filter) {
            filter.reset(new FrameFilter([weak] {
                const auto state = weak.lock();
                return state && state->onFrame();
            }));
        }
        if (window)
            window->removeEventFilter(filter.get());
        window = handle;
        handle->installEventFilter(filter.get());
        // A window that goes before its frame came (the page moved to another
        // window) leaves the rebuild to the next turn.
        QObject::connect(handle, &QObject::destroyed, filter.get(), [weak] {
            const auto state = weak.lock();
            if (state && state->pending)
                state->onNextTurn();
        });
        return handle;
    }
};

Rebuilder::Rebuilder(std::function<void()> rebuild, QWidget* shown) : state_(std::make_shared<State>()) {
    state_->rebuild = std::move(rebuild);
    state_->shown = shown;
}

Rebuilder::~Rebuilder() {
    state_->rebuild = nullptr;
    state_->pending = false;
}

void Rebuilder::request() {
    if (state_->pending)
        return;
    state_->pending = true;
    if (QWindow* window = state_->frameSource())
        window->requestUpdate();
    else
        state_->onNextTurn();
}

bool Rebuilder::isPending() const { return state_->pending; }

}  // namespace toolkit
