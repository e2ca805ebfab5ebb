/*
 * Measures how long a window's program takes to answer _NET_WM_PING, sent by this process over its
 * own xcb connection. The constructor listens on the root window so that answers sent there arrive
 * here, and send posts one ping at a time, each with a new sequence number. run drains events,
 * matches an answer to the ping in flight and notes its wait, sends the next ping once pause has
 * passed since the answer, and sleeps in poll until then or until its time is up. takeLongest
 * hands out the longest wait and starts over.
 */
#include "window_ping.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

namespace {

// Between an answer and the next ping: short against a stall worth noting, long
// against the few microseconds an answer takes the program.
constexpr auto pause = std::chrono::milliseconds(2);

// Asks the server for the atom's number and waits for the reply, which is freed with free; no
// reply throws.
std::uint32_t atom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    if (!reply)
        throw std::runtime_error(std::string("cannot intern the atom ") + name);
    return reply->atom;
}

}  // namespace

WindowPing::WindowPing(const QString& display, std::uint32_t window) : window_(window) {
    connection_ = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection_))
        throw std::runtime_error("cannot connect to display " + display.toStdString());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = atom(connection_, "WM_PROTOCOLS");
    ping_ = atom(connection_, "_NET_WM_PING");
    // The answer goes to the root window; Qt 6.4 sends it to those who listen for the
    // root's own changes, a window manager listens for its children's.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    // Dated one pause back, so the first run sends a ping at once.
    answeredAt_ = Clock::now() - pause;
}

WindowPing::~WindowPing() { xcb_disconnect(connection_); }

void WindowPing::send(Clock::time_point now) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = protocols_;
    message.data.data32[0] = ping_;
    // The answer carries this number back; an answer to an older ping does not match and is
    // ignored.
    message.data.data32[1] = ++sequence_;
    message.data.data32[2] = window_;
    // No mask: the event goes to the window's own program.
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    sentAt_ = now;
}

void WindowPing::note(std::chrono::duration<double, std::milli> wait) {
    if (wait > longest_)
        longest_ = wait;
}

void WindowPing::run(std::chrono::milliseconds time) {
    const auto end = Clock::now() + time;
    for (;;) {
        while (auto* raw = xcb_poll_for_event(connection_)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
            // The mask drops the bit X sets on events sent with SendEvent, which answers are.
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (sentAt_ && answer->type == protocols_ && answer->data.data32[0] == ping_ &&
                answer->data.data32[1] == sequence_) {
                answeredAt_ = Clock::now();
                note(answeredAt_ - *sentAt_);
                sentAt_.reset();
            }
        }
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("the display went away");
        const auto now = Clock::now();
        // A ping goes out only when none is in flight and pause has passed since the last answer.
        if (!sentAt_ && now - answeredAt_ >= pause)
            send(now);
        if (now >= end)
            return;
        // With a ping in flight the poll sleeps until the end, since an answer wakes it through
        // the descriptor; otherwise until the next ping is due. Answered 0.5 ms ago, the wake is
        // 1.5 ms away.
        const auto wake = std::min(end, sentAt_ ? end : answeredAt_ + pause);
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // Rounded up, so 1.5 ms waits 2 ms and poll does not return before the ping is due and
        // loop without sleeping.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
        ::poll(&descriptor, 1, int(std::max<long long>(wait, 0)));
    }
}

void WindowPing::runUntil(const std::function<bool()>& condition, std::chrono::seconds limit, const char* what) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        // The condition is checked first, so one that holds past the deadline still returns
        // normally.
        if (Clock::now() > deadline)
            throw std::runtime_error(what);
        run(pause);
    }
}

std::chrono::duration<double, std::milli> WindowPing::takeLongest() {
    // The ping in flight counts so far here, and from now on for the next call.
    if (sentAt_) {
        const auto now = Clock::now();
        note(now - *sentAt_);
        sentAt_ = now;
    }
    return std::exchange(longest_, std::chrono::duration<double, std::milli>(0));
}

}  // namespace bench
