#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

struct xcb_connection_t;

namespace bench {

// How long a window's program takes to answer, measured from outside: the window
// manager's ping (_NET_WM_PING), which Qt answers from its event loop. One ping is in
// flight at a time and the next leaves shortly after the answer, so the program is
// not kept busy answering; the longest wait is the longest the window stood still.
class WindowPing {
public:
    WindowPing(const QString& display, std::uint32_t window);
    ~WindowPing();
    WindowPing(const WindowPing&) = delete;
    WindowPing& operator=(const WindowPing&) = delete;

    // Pings, and takes the answers, for about the given time.
    void run(std::chrono::milliseconds time);
    // Pings until condition holds; throws what after limit.
    void runUntil(const std::function<bool()>& condition, std::chrono::seconds limit, const char* what);
    // The longest wait for an answer since the last call, the ping in flight counted as
    // far as it has waited; and starts over, the ping in flight waiting from now.
    std::chrono::duration<double, std::milli> takeLongest();

private:
    using Clock = std::chrono::steady_clock;

    void send(Clock::time_point now);
    void note(std::chrono::duration<double, std::milli> wait);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_;
    std::uint32_t root_ = 0;
    std::uint32_t protocols_ = 0;
    std::uint32_t ping_ = 0;
    std::uint32_t sequence_ = 0;
    std::optional<Clock::time_point> sentAt_;
    Clock::time_point answeredAt_;
    std::chrono::duration<double, std::milli> longest_{0};
};

}  // namespace bench
