/*
 * Drives libcurl's multi handle from the Qt event loop. libcurl reports through onSocket which
 * sockets to watch and through onTimer when to call it back. watch turns that into per-socket read
 * and write notifiers, and each notifier activation or timer expiry calls act, which hands the
 * event to libcurl. finishDone then completes the Completer that perform stored for each finished
 * easy handle. All state lives in the single instance: the multi handle, the timer and the map
 * from easy handle to Completer.
 */
#include "utils/curl_multi.h"

#include <QSocketNotifier>

#include <memory>

#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "utils/curl_library.h"

namespace quenmar {

namespace {

// A notifier may go while its own signal is being delivered: it is disabled at
// once and deleted once the loop is back.
struct LaterDelete {
    void operator()(QSocketNotifier* notifier) const {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
};
using NotifierPtr = std::unique_ptr<QSocketNotifier, LaterDelete>;

}  // namespace

// One per watched socket, kept by libcurl as that socket's pointer. Each notifier is made on first
// need and afterwards only enabled or disabled.
struct CurlMulti::SocketWatch {
    NotifierPtr read;
    NotifierPtr write;
};

CurlMulti& CurlMulti::instance() {
    static CurlMulti* multi = new CurlMulti();
    return *multi;
}

CurlMulti::CurlMulti() {
    CurlLibrary::get().globalInit(CURL_GLOBAL_DEFAULT);
    multi_ = CurlLibrary::get().multiInit();
    if (!multi_)
        throw toolkit::Error("libcurl could not be initialised");
    // The callbacks get this through the DATA options, so the instance must outlive the multi
    // handle; instance() never deletes it.
    CurlLibrary::get().multiSetopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    CurlLibrary::get().multiSetopt(multi_, CURLMOPT_SOCKETDATA, this);
    CurlLibrary::get().multiSetopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    CurlLibrary::get().multiSetopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { toolkit::runGuarded([this] { act(CURL_SOCKET_TIMEOUT, 0); }); });
}

QCoro::Task<CURLcode> CurlMulti::perform(CURL* easy) {
    toolkit::Completer<CURLcode> done;
    // Stored before adding, so the entry exists by the time any libcurl event reaches finishDone.
    // On a failed add it is erased again, so no Completer is left waiting.
    transfers_.emplace(easy, done);
    if (const CURLMcode added = CurlLibrary::get().multiAddHandle(multi_, easy); added != CURLM_OK) {
        transfers_.erase(easy);
        throw toolkit::Error(CurlLibrary::get().multiStrerror(added));
    }
    co_return co_await done;
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void* watch) {
    static_cast<CurlMulti*>(self)->watch(socket, what, static_cast<SocketWatch*>(watch));
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    QTimer& timer = static_cast<CurlMulti*>(self)->timer_;
    // A negative timeout means libcurl wants no call. Zero starts the timer at zero, so act runs
    // on a later pass of the loop.
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(static_cast<int>(timeoutMs));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what, SocketWatch* watch) {
    if (what == CURL_POLL_REMOVE) {
        // The notifiers go through LaterDelete, so one whose signal is being delivered lives until
        // the loop returns. libcurl's pointer is cleared so it is not handed back.
        delete watch;
        CurlLibrary::get().multiAssign(multi_, socket, nullptr);
        return;
    }
    if (!watch) {
        watch = new SocketWatch;
        CurlLibrary::get().multiAssign(multi_, socket, watch);
    }
    // Each notifier passes a fixed event to act: CURL_CSELECT_IN for read, CURL_CSELECT_OUT for
    // write. CURL_POLL_INOUT enables both.
    const auto toggle = [this, socket](NotifierPtr& notifier, QSocketNotifier::Type type, bool wanted, int event) {
        if (!notifier && wanted) {
            notifier.reset(new QSocketNotifier(socket, type));
            QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, socket, event] {
                toolkit::runGuarded([this, socket, event] { act(socket, event); });
            });
        }
        if (notifier)
            notifier->setEnabled(wanted);
    };
    toggle(watch->read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT, CURL_CSELECT_IN);
    toggle(watch->write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT, CURL_CSELECT_OUT);
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int running = 0;
    CurlLibrary::get().multiSocketAction(multi_, socket, events, &running);
    finishDone();
}

void CurlMulti::finishDone() {
    std::vector<std::pair<toolkit::Completer<CURLcode>, CURLcode>> finished;
    int left = 0;
    // Finished transfers are only gathered here and completed after the loop. Resumed code may
    // start another transfer, which then does not change transfers_ or libcurl's queue
    // mid-iteration.
    while (CURLMsg* message = CurlLibrary::get().multiInfoRead(multi_, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        // Taken off the multi handle before its Completer runs, so whoever awaited it can clean up
        // the easy handle.
        CurlLibrary::get().multiRemoveHandle(multi_, easy);
        // A handle with no entry is still removed, but nothing is completed for it.
        if (const auto found = transfers_.find(easy); found != transfers_.end()) {
            finished.emplace_back(found->second, result);
            transfers_.erase(found);
        }
    }
    for (auto& [done, result] : finished)
        done.complete(result);
}

}  // namespace quenmar
