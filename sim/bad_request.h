#pragma once

#include <stdexcept>

namespace quenmar::sim {

// Thrown by a route for input it cannot take; answered with 400 and the message.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace quenmar::sim
