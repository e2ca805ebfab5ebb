#include "qcore/exception.h"

namespace qcore {

// Out of line so the vtable and typeinfo are emitted once, in this library.
Exception::~Exception() = default;

}  // namespace qcore
