/*
 * Builds a Fault value for each FaultKind. ofKind starts from the defaults (status 503, a 20 ms
 * pause, 1024-byte pieces, unlimited uses, HEAD included), and each factory sets only what its
 * kind uses. sparingHead and once return changed copies, so they chain, as in
 * Fault::status(500).once().
 */
#include "sim/fault.h"

namespace quenmar::sim {

namespace {

Fault ofKind(FaultKind kind) {
    Fault fault;
    fault.kind = kind;
    return fault;
}

}  // namespace

Fault Fault::status(int code) {
    Fault fault = ofKind(FaultKind::Status);
    fault.statusCode = code;
    return fault;
}

Fault Fault::notJson() { return ofKind(FaultKind::NotJson); }
Fault Fault::dropMidBody() { return ofKind(FaultKind::DropMidBody); }
Fault Fault::noContentLength() { return ofKind(FaultKind::NoContentLength); }
Fault Fault::overlong() { return ofKind(FaultKind::Overlong); }
Fault Fault::ignoreRange() { return ofKind(FaultKind::IgnoreRange); }
Fault Fault::stall() { return ofKind(FaultKind::Stall); }
Fault Fault::holdBefore() { return ofKind(FaultKind::HoldBefore); }
// Both short kinds spare HEAD, so a HEAD request still reports the file's true length while GET
// sends less.
Fault Fault::shortBody() { return ofKind(FaultKind::ShortBody).sparingHead(); }
Fault Fault::shortChunked() { return ofKind(FaultKind::ShortChunked).sparingHead(); }

Fault Fault::holdAfter(std::size_t bytes) {
    Fault fault = ofKind(FaultKind::HoldAfter);
    fault.holdAt = bytes;
    return fault;
}

Fault Fault::slowBody(std::chrono::milliseconds pause, std::size_t pieceSize) {
    Fault fault = ofKind(FaultKind::SlowBody);
    fault.pause = pause;
    // A piece size of 0 is raised to 1 so that the body always advances.
    fault.pieceSize = pieceSize == 0 ? 1 : pieceSize;
    return fault;
}

Fault Fault::sparingHead() const {
    Fault fault = *this;
    fault.sparesHead = true;
    return fault;
}

Fault Fault::once() const {
    Fault fault = *this;
    // FaultBook counts remaining down on each use and removes the fault when it reaches zero, so 1
    // covers exactly one request.
    fault.remaining = 1;
    return fault;
}

}  // namespace quenmar::sim
