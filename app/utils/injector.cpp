/*
 * Keeps the registry as a function-local static, created on first use by any Injector call.
 */
#include "utils/injector.h"

namespace quenmar {

std::unordered_map<std::type_index, std::shared_ptr<void>>& Injector::table() {
    static std::unordered_map<std::type_index, std::shared_ptr<void>> registry;
    return registry;
}

}  // namespace quenmar
