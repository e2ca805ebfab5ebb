#pragma once

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Real time in the tests. A deadline is the time after which a test gives up waiting for
// something that should happen; a sanitizer build or a busy machine is slower, so every
// deadline is multiplied by QUENMAR_TEST_TIME_SCALE (a number of at least 1, default 1).
// Raising it can make a slow machine pass, never a correct program fail.
namespace test_time {

inline double scale() {
    static const double factor = [] {
        const char* text = std::getenv("QUENMAR_TEST_TIME_SCALE");
        if (!text || !*text)
            return 1.0;
        double value = 0;
        const char* end = text + std::strlen(text);
        const auto [stop, error] = std::from_chars(text, end, value);
        if (error != std::errc() || stop != end || !(value >= 1.0 && value <= 1000.0)) {
            std::fprintf(stderr, "QUENMAR_TEST_TIME_SCALE=%s is no number from 1 to 1000; using 1\n", text);
            return 1.0;
        }
        return value;
    }();
    return factor;
}

template <typename Rep, typename Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> deadline) {
    const double milliseconds = std::chrono::duration<double, std::milli>(deadline).count() * scale();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(milliseconds));
}

// For tests without an event loop: checks condition every millisecond until it holds
// (true) or the scaled deadline has passed (false).
template <typename Condition>
bool pollUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + scaled(deadline);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace test_time
