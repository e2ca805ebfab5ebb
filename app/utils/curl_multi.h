#pragma once

#include <QCoroTask>
#include <QTimer>
#include <curl/curl.h>

#include <map>

#include "toolkit/completer.h"

namespace quenmar {

// Runs libcurl transfers on the Qt event loop through libcurl's multi interface:
// socket notifiers say when a socket of libcurl is ready and one timer calls it
// when it asked to be called, so no thread is started and no socket is waited on.
// (libcurl still waits inside a call for the last SMTP replies, see SmtpClient.)
class CurlMulti {
public:
    // The one instance, made on first use (after the application object) and kept
    // until the process ends.
    static CurlMulti& instance();

    // Runs the prepared easy handle to its end (libcurl's time-outs bound it) and
    // completes with libcurl's result.
    QCoro::Task<CURLcode> perform(CURL* easy);

private:
    struct SocketWatch;

    CurlMulti();
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what, SocketWatch* watch);
    void act(curl_socket_t socket, int events);
    void finishDone();

    CURLM* multi_;
    // libcurl's time-outs are part of its input and output, as Qt's network timers
    // are, so they run on real time even when tests drive the scheduler's clock.
    QTimer timer_;
    std::map<CURL*, toolkit::Completer<CURLcode>> transfers_;
};

}  // namespace quenmar
