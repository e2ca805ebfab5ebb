#include "updater/settings.h"

#include "utils/json_reader.h"
#include "utils/json_utils.h"
#include "utils/record_file.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

const char* const runOnStartupKey = "run_on_startup";
const char* const autoUpdateKey = "auto_update";
const char* const languageKey = "language";

// A value of the wrong type counts as absent: a hand-edited file must not stop the start.
template <typename T>
T valueOr(const ordered_json& json, const char* key, T fallback) {
    try {
        return getJsonValue<T>(json, {key}).value_or(std::move(fallback));
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

Settings::Settings(bool runOnStartup, bool autoUpdate, QString language, QString file)
    : runOnStartup(runOnStartup), autoUpdate(autoUpdate), language(std::move(language)), file(std::move(file)) {}

std::shared_ptr<Settings> Settings::fromFile(const QString& file) { return fromJson(_jsonFromFile(file), file); }

ordered_json Settings::_jsonFromFile(const QString& file) {
    const VolumeFileContent content = readVolumeFile(file, record_caps::configuration);
    if (content.status != VolumeFileContent::Status::read)
        return ordered_json::object();
    std::optional<ordered_json> json = readJson(content.bytes);
    return json && json->is_object() ? std::move(*json) : ordered_json::object();
}

std::shared_ptr<Settings> Settings::fromJson(const ordered_json& json, const QString& file) {
    std::shared_ptr<Settings> settings(new Settings(valueOr<bool>(json, runOnStartupKey, true),
                                                    valueOr<bool>(json, autoUpdateKey, true),
                                                    valueOr<QString>(json, languageKey, QStringLiteral("en")), file));
    const auto persist = [store = settings.get()] {
        store->save();
        if (store->onChange)
            store->onChange();
    };
    settings->runOnStartup.addListener(persist);
    settings->autoUpdate.addListener(persist);
    settings->language.addListener(persist);
    return settings;
}

void Settings::save() const { writeRecordFile(file, QByteArray::fromStdString(toJson().dump())); }

ordered_json Settings::toJson() const {
    return {{runOnStartupKey, runOnStartup.value()},
            {autoUpdateKey, autoUpdate.value()},
            {languageKey, language.value().toStdString()}};
}

}  // namespace quenmar
