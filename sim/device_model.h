#pragma once

#include <string_view>
#include <vector>

namespace quenmar::sim {

enum class DeviceFamily { Tavri, Drovo, Quadrel };

// The instrument models the volume maker can write, with their type codes.
struct DeviceModel {
    std::string_view key;
    std::string_view name;
    std::string_view appName;  // empty when the model runs no named application
    int code;
    DeviceFamily family;

    static const std::vector<DeviceModel>& all();
    static const DeviceModel* find(std::string_view key);
};

}  // namespace quenmar::sim
