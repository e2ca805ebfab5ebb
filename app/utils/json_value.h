#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>

#include "utils/ordered_map.h"

namespace quenmar {

// The JSON value of this program: an object keeps its members' order (the record
// files and the requests fix it) and finds them through an index. Values from
// outside come only from readJson, so none is nested deeper than kJsonDepth.
using ordered_json = nlohmann::basic_json<OrderedMap>;

// The deepest nesting of lists and objects a document may have. Copying, printing
// and comparing a value recurse once per level.
inline constexpr int kJsonDepth = 64;
// The most values a document may hold, its lists and objects included: far more
// than any document of the servers, the volumes or the records, few enough that a
// document of tiny values ("[{},{},...]") cannot take hundreds of MiB.
inline constexpr std::size_t kJsonValues = 1000000;

}  // namespace quenmar
