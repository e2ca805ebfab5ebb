#pragma once

namespace updater {

// Unicode simple lower-case mapping of one UTF-16 code unit (units without one map to themselves).
char16_t LowerCaseUnit(char16_t unit);

}  // namespace updater
