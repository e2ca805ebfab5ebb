#pragma once

#include <chrono>
#include <cstddef>

namespace quenmar::sim {

enum class FaultKind {
    Status,           // answer with statusCode and a short text body; the route does not run
    NotJson,          // answer 200 with an HTML page; the route does not run
    DropMidBody,      // announce the full length, send half of the body, close the connection
    NoContentLength,  // send the body without Content-Length and close the connection after it
    Overlong,         // declare half the body's length, then send all of it in chunks
    IgnoreRange,      // answer a Range request with 200 and the whole body
    SlowBody,         // send the body in pieces of pieceSize with a pause before each
    Stall,            // run the route, then send nothing until State::releaseStalls
    HoldAfter,        // send the first holdAt bytes of the body, then the rest only after State::releaseStalls
    HoldBefore,       // wait for State::releaseStalls before the route runs, then answer as usual
    ShortBody,        // send half of the body with a Content-Length of that half
    ShortChunked,     // send half of the body chunked, without a length, and end it properly
};

// A failure that a route plays instead of its normal answer.
struct Fault {
    FaultKind kind = FaultKind::Status;
    int statusCode = 503;
    std::chrono::milliseconds pause{20};
    std::size_t pieceSize = 1024;
    std::size_t holdAt = 0;
    int remaining = -1;  // requests it still applies to; -1: every request
    bool sparesHead = false;

    static Fault status(int code);
    static Fault notJson();
    static Fault dropMidBody();
    static Fault noContentLength();
    static Fault overlong();
    static Fault ignoreRange();
    static Fault slowBody(std::chrono::milliseconds pause = std::chrono::milliseconds(20),
                          std::size_t pieceSize = 1024);
    static Fault stall();
    // A transfer that is surely under way until the test lets it go on.
    static Fault holdAfter(std::size_t bytes);
    // A request that has surely done nothing yet (an upload not accepted) until the test lets it go on.
    static Fault holdBefore();
    // Whole answers of another length than the file's, as a cutting proxy or a file
    // replaced under the server sends them. They spare HEAD (sparingHead), which
    // announces the file's own length.
    static Fault shortBody();
    static Fault shortChunked();

    // The same fault for GET and the other methods only: a HEAD is answered as usual
    // and does not count against the fault's uses.
    Fault sparingHead() const;

    // The same fault for the next request only.
    Fault once() const;
};

}  // namespace quenmar::sim
