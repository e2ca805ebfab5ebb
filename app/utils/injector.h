#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

#include "toolkit/error.h"

namespace quenmar {

// The process-wide registry of services, keyed by the declared type: a lookup
// succeeds only with exactly the type given at registration.
class Injector {
public:
    template <typename T>
    static void addSingleton(std::shared_ptr<T> instance) {
        table()[std::type_index(typeid(T))] = std::move(instance);
    }

    template <typename T>
    static T& get() {
        return *static_cast<T*>(entry<T>().get());
    }

    // The registered instance itself, for work that must keep it alive.
    template <typename T>
    static std::shared_ptr<T> shared() {
        return std::static_pointer_cast<T>(entry<T>());
    }

    template <typename T>
    static bool has() {
        return table().count(std::type_index(typeid(T))) != 0;
    }

    static std::size_t size() { return table().size(); }

    // Tests start from an empty registry.
    static void reset() { table().clear(); }

private:
    template <typename T>
    static const std::shared_ptr<void>& entry() {
        const auto found = table().find(std::type_index(typeid(T)));
        if (found == table().end())
            throw toolkit::Error(std::string("No service registered for type ") + typeid(T).name());
        return found->second;
    }

    static std::unordered_map<std::type_index, std::shared_ptr<void>>& table();
};

}  // namespace quenmar
