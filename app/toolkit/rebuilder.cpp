#include "toolkit/rebuilder.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "toolkit/completer.h"
#include "toolkit/error_zone.h"

namespace toolkit {

namespace {

// Runs the rebuild when the window's frame comes, before the window paints it.
class FrameFilter : public QObject {
public:
    explicit FrameFilter(std::function<void()> onFrame) : onFrame_(std::move(onFrame)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest)
            onFrame_();
        return false;
    }

private:
    std::function<void()> onFrame_;
};

}  // namespace

struct Rebuilder::State : std::enable_shared_from_this<State> {
    std::function<void()> rebuild;
    bool pending = false;
    QPointer<QWidget> shown;
    QPointer<QWindow> window;
    std::unique_ptr<FrameFilter> filter;

    void run() {
        if (!pending)
            return;
        pending = false;
        // A copy, so that the owner may go away during its own rebuild.
        if (const auto copy = rebuild)
            runGuarded(copy);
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
        if (!filter)
            filter = std::make_unique<FrameFilter>([this] { run(); });
        if (window)
            window->removeEventFilter(filter.get());
        window = handle;
        handle->installEventFilter(filter.get());
        // A window that goes before its frame came (the page moved to another
        // window) leaves the rebuild to the next turn.
        QObject::connect(handle, &QObject::destroyed, filter.get(), [this] {
            if (pending)
                onNextTurn();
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
    state_->filter.reset();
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
