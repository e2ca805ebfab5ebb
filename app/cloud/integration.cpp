/*
 * Reads an account's integrations from a JSON answer. Each list item that is an object with text
 * "type" and "provider" is kept, and every other item is skipped.
 */
#include "cloud/integration.h"

namespace quenmar {

namespace {
// True only for a member that exists and is a JSON string; null or a number fails.
bool isText(const ordered_json& object, const char* key) {
    const auto member = object.find(key);
    return member != object.end() && member->is_string();
}
}  // namespace

std::optional<Integration> Integration::fromJson(const ordered_json& item) {
    if (!item.is_object() || !isText(item, "type") || !isText(item, "provider"))
        return std::nullopt;
    // An unknown type text gives a null type rather than dropping the item; "provider" is checked
    // but not kept.
    return Integration{IntegrationType::fromJson(QString::fromStdString(item["type"].get<std::string>())),
                       parse<QString>(item, "username"), parse<QString>(item, "response")};
}

std::optional<std::vector<Integration>> Integration::listFromJson(const ordered_json& answer) {
    const ordered_json& list = jsonMemberOrNull(answer, {"integrations"});
    if (!list.is_array())
        return std::nullopt;
    std::vector<Integration> integrations;
    for (const ordered_json& item : list) {
        if (std::optional<Integration> integration = fromJson(item))
            integrations.push_back(std::move(*integration));
    }
    return integrations;
}

}  // namespace quenmar
