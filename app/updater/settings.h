#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "toolkit/value_notifier.h"
#include "utils/json_value.h"

namespace quenmar {

// The user's settings, kept in "settings.json". Every change of a value rewrites the
// file at once and then calls onChange; a change that cannot be stored is logged and
// turned back, so the values are always those of the file.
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

    // Rewrites the whole file, within its cap; a file that read as damaged is kept
    // aside first. Raises toolkit::Error when it cannot.
    void save();
    ordered_json toJson() const;

    toolkit::ValueNotifier<bool> runOnStartup;
    toolkit::ValueNotifier<bool> autoUpdate;
    toolkit::ValueNotifier<QString> language;
    std::function<void()> onChange;
    const QString file;

private:
    struct Values {
        bool runOnStartup;
        bool autoUpdate;
        QString language;
    };

    Settings(bool runOnStartup, bool autoUpdate, QString language, QString file);
    // The listener of every value: stores the change, or turns it back.
    void persist();

    // What the file holds, or what its absence means.
    Values stored_;
    bool fileDamaged_ = false;
    bool turningBack_ = false;
};

}  // namespace quenmar
