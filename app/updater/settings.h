#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "toolkit/value_notifier.h"
#include "utils/json_value.h"

namespace quenmar {

// The user's settings, kept in "settings.json". Every change of a value rewrites the
// file at once and then calls onChange.
class Settings {
public:
    static std::shared_ptr<Settings> fromFile(const QString& file);
    // The JSON object in the file; an empty object when the file is missing,
    // unreadable (a link, no regular file, over 1 MiB), not UTF-8, not JSON or not
    // an object.
    static ordered_json _jsonFromFile(const QString& file);
    static std::shared_ptr<Settings> fromJson(const ordered_json& json, const QString& file);

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Rewrites the whole file; raises toolkit::Error when it cannot.
    void save() const;
    ordered_json toJson() const;

    toolkit::ValueNotifier<bool> runOnStartup;
    toolkit::ValueNotifier<bool> autoUpdate;
    toolkit::ValueNotifier<QString> language;
    std::function<void()> onChange;
    const QString file;

private:
    Settings(bool runOnStartup, bool autoUpdate, QString language, QString file);
};

}  // namespace quenmar
