#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "toolkit/value_notifier.h"
#include "utils/json_value.h"
#include "utils/record_writes.h"

namespace quenmar {

// The user's settings, kept in "settings.json". Every change of a value calls onChange
// and has the file rewritten off the loop, in the order of the changes, and as the
// process ends at the latest; a change that cannot be stored is logged and turned back
// (unless a later one is on its way), so the values come back to those of the file.
class Settings : public std::enable_shared_from_this<Settings> {
public:
    static std::shared_ptr<Settings> fromFile(const QString& file);
    // The JSON object in the file; an empty object when the file is missing,
    // unreadable (a link, no regular file, over 1 MiB), not UTF-8, not JSON or not
    // an object.
    static ordered_json _jsonFromFile(const QString& file);
    static std::shared_ptr<Settings> fromJson(const ordered_json& json, const QString& file);

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Has the whole file rewritten with the values of now, within its cap; a file that
    // read as damaged is kept aside first.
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
    // The listener of every value: has the change stored.
    void persist();
    // What the write of a content did: the values it holds are stored, or turned back.
    void written(std::uint64_t content, const RecordWrites::Outcome& outcome);

    // What the file holds, or what its absence means.
    Values stored_;
    bool fileDamaged_ = false;
    bool turningBack_ = false;
    // Made at the first change. It lives on while its write runs, and tells what
    // that did only while this is there.
    std::shared_ptr<RecordWrites> writes_;
    // The values of the contents given to writes_ and not written yet, by number.
    std::map<std::uint64_t, Values> unwritten_;
};

}  // namespace quenmar
