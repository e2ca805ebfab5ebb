#pragma once

#include <string>

#include "sim/reply.h"

namespace quenmar::sim {

// A small HTML page, for the addresses the app only opens in a browser. Title and
// paragraph are plain text.
struct HtmlPage {
    static Reply reply(const std::string& title, const std::string& paragraph);
};

}  // namespace quenmar::sim
