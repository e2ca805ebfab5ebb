#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/state.h"

namespace testing_support {

// The values of the device status reports the simulator received, in the order they
// arrived; each report is expected to carry statusId.
inline std::vector<int> reportedValues(quenmar::sim::State& state, const std::string& statusId) {
    std::vector<int> values;
    for (const auto& report : state.statusReports()) {
        EXPECT_EQ(report["statusId"], statusId);
        values.push_back(report["statusValue"].get<int>());
    }
    return values;
}

inline bool isRising(const std::vector<int>& values) {
    return std::ranges::adjacent_find(values, std::greater_equal<>()) == values.end();
}

}  // namespace testing_support
