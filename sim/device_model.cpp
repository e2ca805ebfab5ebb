/*
 * Holds the fixed table of instrument models and finds one by its key.
 */
#include "sim/device_model.h"

#include <algorithm>

namespace quenmar::sim {

const std::vector<DeviceModel>& DeviceModel::all() {
    // Built once, on the first call, as a function-local static, so the pointers that find returns
    // stay valid for the rest of the program. all() yields the entries in this listed order, which
    // is not the order of their codes.
    static const std::vector<DeviceModel> models = {
        {"tavriA", "Tavri", "", 1, DeviceFamily::Tavri},
        {"tavriB", "Tavri B", "mKivara", 2, DeviceFamily::Tavri},
        {"tavriC", "Tavri C", "mKivara X", 3, DeviceFamily::Tavri},
        {"tavriD", "Tavri D", "mKivara Y", 4, DeviceFamily::Tavri},
        {"tavriF", "Tavri F", "mKivara X", 6, DeviceFamily::Tavri},
        {"tavriG", "Tavri G", "mKivara X", 7, DeviceFamily::Tavri},
        {"tavriH", "Tavri H", "mKivara X", 9, DeviceFamily::Tavri},
        {"tavriJ", "Tavri J", "mKivara X", 10, DeviceFamily::Tavri},
        {"tavriE", "Tavri E", "mKivara Z", 5, DeviceFamily::Tavri},
        {"drovo", "Drovo", "", 8, DeviceFamily::Drovo},
        {"quadrel", "Quadrel", "", 11, DeviceFamily::Quadrel},
    };
    return models;
}

const DeviceModel* DeviceModel::find(std::string_view key) {
    const auto& models = all();
    // The projection compares key with each entry's key field; the first match wins, and an
    // unknown key gives nullptr.
    const auto found = std::ranges::find(models, key, &DeviceModel::key);
    return found == models.end() ? nullptr : &*found;
}

}  // namespace quenmar::sim
