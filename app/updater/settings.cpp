/*
 * Loads the user's settings from the record file, writes the whole file again after each change,
 * and settles what each write reports. fromFile reads the document, falling back to an empty
 * object, and fromJson builds the object with defaults for missing or mistyped keys. fromJson also
 * makes persist the listener of all three values. save creates the RecordWrites on first use and
 * keeps, under the number write returns, the values that content holds. written looks that number
 * up and either takes those values as stored or, when the last pending write failed, sets the
 * values back to stored_.
 */
#include "updater/settings.h"

#include "utils/json_utils.h"
#include "utils/log.h"
#include "utils/record_file.h"

namespace quenmar {

namespace {

const char* const runOnStartupKey = "run_on_startup";
const char* const autoUpdateKey = "auto_update";
const char* const languageKey = "language";

// A value of the wrong type counts as absent: a hand-edited file must not stop the start.
template <typename T>
T valueOr(const ordered_json& json, const char* key, T fallback) {
    try {
        // value_or covers an absent key; the catch covers a key whose value has the wrong type.
        return getJsonValue<T>(json, {key}).value_or(std::move(fallback));
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

// stored_ starts as the values read, so a failed first write turns the values back to what the
// file gave, or to its defaults.
Settings::Settings(bool runOnStartup, bool autoUpdate, QString language, QString file)
    : runOnStartup(runOnStartup),
      autoUpdate(autoUpdate),
      language(language),
      file(std::move(file)),
      stored_{runOnStartup, autoUpdate, std::move(language)} {}

std::shared_ptr<Settings> Settings::fromFile(const QString& file) {
    RecordDocument document = readRecordDocument(file, record_caps::configuration);
    std::shared_ptr<Settings> settings =
        fromJson(document.object ? std::move(*document.object) : ordered_json::object(), file);
    // The flag is read only when save creates writes_, which happens at the first change, after
    // this line.
    settings->fileDamaged_ = document.damaged;
    return settings;
}

ordered_json Settings::_jsonFromFile(const QString& file) {
    std::optional<ordered_json> json = readRecordDocument(file, record_caps::configuration).object;
    return json ? std::move(*json) : ordered_json::object();
}

std::shared_ptr<Settings> Settings::fromJson(const ordered_json& json, const QString& file) {
    std::shared_ptr<Settings> settings(new Settings(valueOr<bool>(json, runOnStartupKey, true),
                                                    valueOr<bool>(json, autoUpdateKey, true),
                                                    valueOr<QString>(json, languageKey, QStringLiteral("en")), file));
    // Captures a raw pointer, so the listeners hold no shared reference that would keep the
    // settings alive.
    const auto persist = [store = settings.get()] { store->persist(); };
    settings->runOnStartup.addListener(persist);
    settings->autoUpdate.addListener(persist);
    settings->language.addListener(persist);
    return settings;
}

void Settings::persist() {
    // written's setValue calls reach this listener; returning here keeps them from starting new
    // writes, and written calls onChange once itself.
    if (turningBack_)
        return;
    save();
    if (onChange)
        onChange();
}

void Settings::save() {
    // Created here, not in the constructor, because weak_from_this is empty until the shared
    // pointer made in fromJson owns the object.
    if (!writes_) {
        writes_ = std::make_shared<RecordWrites>(
            localRecord(file, record_caps::configuration), fileDamaged_,
            [self = weak_from_this()](std::uint64_t content, const RecordWrites::Outcome& outcome) {
                if (const auto settings = self.lock())
                    settings->written(content, outcome);
            });
    }
    // The number returned identifies this content when its outcome comes back to written.
    const std::uint64_t content = writes_->write(QByteArray::fromStdString(toJson().dump()));
    unwritten_[content] = {runOnStartup.value(), autoUpdate.value(), language.value()};
}

void Settings::written(std::uint64_t content, const RecordWrites::Outcome& outcome) {
    for (const QString& note : outcome.notes)
        logUpdaters(note);
    const auto found = unwritten_.find(content);
    // A content the file had already (written as the process ended).
    if (found == unwritten_.end())
        return;
    // Copied before the erase, which invalidates found.
    const Values values = found->second;
    // Entries numbered at or below the reported one are removed: with 1, 2 and 3 pending and 2
    // reported, only 3 remains.
    unwritten_.erase(unwritten_.begin(), std::next(found));
    if (!outcome.error) {
        stored_ = values;
        return;
    }
    // A content still pending carries newer values, and at exit nothing is turned back, so only
    // the error is logged.
    if (!unwritten_.empty() || outcome.atExit) {
        logUpdaters(QStringLiteral("Setting not stored: ") + *outcome.error);
        return;
    }
    logUpdaters(QStringLiteral("Setting not stored, so turned back: ") + *outcome.error);
    turningBack_ = true;
    runOnStartup.setValue(stored_.runOnStartup);
    autoUpdate.setValue(stored_.autoUpdate);
    language.setValue(stored_.language);
    turningBack_ = false;
    if (onChange)
        onChange();
}

// ordered_json keeps insertion order, so the file lists the keys in this order.
ordered_json Settings::toJson() const {
    return {{runOnStartupKey, runOnStartup.value()},
            {autoUpdateKey, autoUpdate.value()},
            {languageKey, language.value().toStdString()}};
}

}  // namespace quenmar
