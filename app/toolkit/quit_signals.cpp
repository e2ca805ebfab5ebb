#include "toolkit/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "toolkit/error.h"
#include "toolkit/error_zone.h"

namespace toolkit {

namespace {

// What the handler reads; lock-free, so safe in a handler.
std::atomic<int> wakeEnd{-1};
std::atomic<bool> signalled{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void onSignal(int number) {
    if (signalled.exchange(true)) {
        // A quit came already and may hang. The signal is blocked while this runs:
        // its default action ends the process as soon as the handler returns.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wakeEnd.load(), &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Error(
            QStringLiteral("No pipe for the quit signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    woken_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(woken_.get(), &QSocketNotifier::activated, [this] { onWoken(); });
    wakeEnd = writeEnd_;
    signalled = false;

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A call the signal cuts short, on whatever thread, goes on after the handler.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &earlier_[i]);
}

QuitSignals::~QuitSignals() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &earlier_[i], nullptr);
    wakeEnd = -1;
    woken_.reset();
    ::close(readEnd_);
    ::close(writeEnd_);
}

void QuitSignals::onWoken() {
    char bytes[16];
    while (::read(readEnd_, bytes, sizeof bytes) > 0) {
    }
    // Only one signal ever comes through: the next ends the process.
    woken_->setEnabled(false);
    runGuarded(quit_);
}

}  // namespace toolkit
