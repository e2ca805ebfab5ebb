#include "qcore/text_encoding_exception.h"

namespace qcore::internal {

// Out of line so the vtable and typeinfo are emitted once, in this library.
TextEncodingException::~TextEncodingException() = default;

}  // namespace qcore::internal
