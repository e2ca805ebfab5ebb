#pragma once

// The qcore layer is the library's exported C++ utility interface; the
// device-access internals stay hidden behind the plain C functions.
#define QCORE_API __attribute__((visibility("default")))
#define QUENMAR_C_API extern "C" __attribute__((visibility("default")))
