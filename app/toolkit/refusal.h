#pragma once

#include "toolkit/error.h"

namespace toolkit {

// An input refused by a bound of this program's own (an unsafe name, a size cap,
// a nesting depth, an address that is no secure web address). It ends the work
// it stops like any error, but the work's owner logs it as a refused input, not
// as a crash.
class Refusal : public Error {
public:
    using Error::Error;
};

}  // namespace toolkit
