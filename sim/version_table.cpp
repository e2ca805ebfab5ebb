/*
 * Renders the version table as template text: a header comment line, a fixed release-notes URL
 * assignment, one quoted assignment per version key, and a closing include of the footer template.
 */
#include "sim/version_table.h"

namespace quenmar::sim {

std::string VersionTable::render(const std::map<std::string, std::string>& versions) {
    std::string text = "{* Latest releases of the Quenmar instruments and the desktop updater *}\n";
    text += "{$release_notes_url = \"/release-notes/\";}\n";
    // std::map iterates in ascending key order, so the same map always gives the same text; for
    // example {"app", "2.1"} becomes {$app = "2.1";}.
    for (const auto& [key, version] : versions)
        text += "{$" + key + " = \"" + version + "\";}\n";
    text += "{include file=\"versions_footer.tmpl\"}\n";
    return text;
}

}  // namespace quenmar::sim
