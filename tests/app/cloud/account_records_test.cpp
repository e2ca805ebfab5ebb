/*
 * Tests the cloud records read from JSON answers. Account::fromJson decodes the Hashids id using
 * the given alphabet, minimum length and salt. DeviceSettings::fromJson folds in, in list order,
 * every device-list entry whose key matches. Integration::listFromJson skips unreadable items but
 * keeps unknown types. hasIntegration and integration search the account's list. The helpers build
 * answers shaped with _embedded and _links members, and settings are passed as JSON text inside
 * the JSON, the form the reader requires.
 */
#include <gtest/gtest.h>

#include "cloud/account.h"
#include "cloud/integration_provider.h"
#include "toolkit/error.h"
#include "utils/hashids.h"

using quenmar::ordered_json;
using namespace quenmar;

namespace {

// The same three settings feed both Account::fromJson and the test's own Hashids encoder, so an id
// encoded here decodes there.
const QString kAlphabet = QStringLiteral("O8BlXaWVHRN7qJnAiIoYcpzmGxTj4gU3hk29b5ysCKPtd1Q6ErfeDZLFMwSvu0");
const QString kSalt = QStringLiteral("a salt of twenty ch.");
constexpr int kMinLength = 10;

Account accountFrom(const ordered_json& answer) { return Account::fromJson(answer, kAlphabet, kMinLength, kSalt); }

// A device entry of the device list, with links unless told otherwise.
ordered_json entry(const std::string& key, ordered_json settings, const std::string& frontend = "https://front/d") {
    ordered_json device = {{"device_key", key}};
    // Only the discarded marker omits the member; every other value, null included, is stored.
    if (!settings.is_discarded())
        device["settings"] = std::move(settings);
    device["_links"] = {{"rel:uri_frontend", {{"href", frontend}}},
                        {"rel:uri_maps", {{"href", "https://maps/m"}}},
                        {"rel:uri_weather", {{"href", "https://maps/w"}}}};
    return device;
}

ordered_json deviceList(std::vector<ordered_json> entries) {
    return {{"_embedded", {{"rel:devices", std::move(entries)}}}};
}

// A discarded value, used only as the marker for leaving settings out.
const ordered_json noSettings = ordered_json(ordered_json::value_t::discarded);

}  // namespace

TEST(Account, ReadsTheAnswerAndDecodesTheNumericId) {
    // Encodes 1001 with the same alphabet, salt and minimum length that accountFrom passes.
    const QString id = QString::fromStdU32String(
        Hashids(kSalt.toStdU32String(), kMinLength, kAlphabet.toStdU32String()).encode({1001}));
    const ordered_json answer = {{"id", id.toStdString()},
                                 {"email", "ada@example.com"},
                                 {"first_name", "Ada"},
                                 {"last_name", "Glider"},
                                 {"_links", {{"rel:devices", {{"href", "https://account/devices"}}}}}};
    const Account account = accountFrom(answer);
    EXPECT_EQ(account.numericId, QStringLiteral("1001"));
    EXPECT_EQ(account.email, QStringLiteral("ada@example.com"));
    EXPECT_EQ(account.toString(), QStringLiteral("Ada Glider"));
    EXPECT_EQ(account.links()->devices, QStringLiteral("https://account/devices"));
    EXPECT_FALSE(account.deviceSettings);
    EXPECT_FALSE(account.integrations);

    // An id that does not decode, no first name, links without the relation.
    ordered_json other = answer;
    // Replaces the last character with x, or with y when it already is x, so the text always
    // changes and no longer decodes.
    other["id"] = id.left(id.size() - 1).toStdString() + (id.endsWith('x') ? "y" : "x");
    other.erase("first_name");
    other["_links"] = ordered_json::object();
    const Account partial = accountFrom(other);
    EXPECT_EQ(partial.numericId, std::nullopt);
    // The missing first name shows as "null" in the display text.
    EXPECT_EQ(partial.toString(), QStringLiteral("null Glider"));
    // An empty _links object still gives links, just without devices; removing _links altogether
    // makes the read throw.
    EXPECT_EQ(partial.links()->devices, std::nullopt);
    EXPECT_EQ(partial.email, QStringLiteral("ada@example.com"));

    // A number in place of text gives no id rather than an error.
    other["id"] = 1001;  // a number is no Hashids text
    EXPECT_EQ(accountFrom(other).numericId, std::nullopt);

    other.erase("_links");
    EXPECT_THROW(accountFrom(other), toolkit::Error);
    EXPECT_THROW(accountFrom(ordered_json::array()), toolkit::Error);
    // A configured alphabet the scheme refuses.
    EXPECT_THROW(Account::fromJson(answer, QStringLiteral("abc"), kMinLength, kSalt), toolkit::Error);
}

// Without a matching entry, both switches default to true, both lists are empty and there are no
// links.
TEST(DeviceSettings, EveryMatchingEntryAppliesInOrder) {
    struct Case {
        const char* name;
        ordered_json list;
        bool igcUpload;
        bool cupDownload;
        QStringList maps;
        QStringList weather;
        std::optional<QString> frontend;  // absent: no links
    };
    // For example, the text "FALSE" turns cupDownload off, while the number 0 leaves igcUpload on.
    // In the last case the key match is case-sensitive, so "K" is skipped; the maps accumulate as
    // alps then jura, each switch stays off once an entry turns it off, and the links come from
    // the last matching entry.
    const Case cases[] = {
        {"no entry for the device", deviceList({entry("other", R"({"igcUpload":false})")}), true, true, {}, {}, {}},
        {"no device list", ordered_json::object(), true, true, {}, {}, {}},
        {"weather map selected, upload off",
         deviceList({entry("k", R"({"igcUpload":false,"selectedWeatherMaps":[{"key":"alps-wind"}]})")}),
         false,
         true,
         {},
         {"alps-wind"},
         "https://front/d"},
        {"switches read as text",
         deviceList({entry("k", R"({"cupDownload":"FALSE","igcUpload":0})")}),
         true,
         false,
         {},
         {},
         "https://front/d"},
        {"no settings member", deviceList({entry("k", noSettings)}), true, true, {}, {}, "https://front/d"},
        {"null settings",
         deviceList({entry("k", nullptr), entry("k2", "null")}),
         true,
         true,
         {},
         {},
         "https://front/d"},
        {"settings text null", deviceList({entry("k", "null")}), true, true, {}, {}, "https://front/d"},
        {"two entries for the device, another in between",
         deviceList({entry("k", R"({"igcUpload":false,"selectedKivaraMaps":[{"key":"alps"}]})", "https://front/1"),
                     entry("K", R"({"cupDownload":false})"),
                     entry("k", R"({"cupDownload":false,"selectedKivaraMaps":[{"key":"jura"}]})", "https://front/2")}),
         false,
         false,
         {"alps", "jura"},
         {},
         "https://front/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case looks up the key "k".
        const DeviceSettings settings = DeviceSettings::fromJson(QStringLiteral("k"), c.list);
        EXPECT_EQ(settings.igcUpload, c.igcUpload);
        EXPECT_EQ(settings.cupDownload, c.cupDownload);
        EXPECT_EQ(settings.selectedMaps, c.maps);
        EXPECT_EQ(settings.selectedWeatherMaps, c.weather);
        EXPECT_EQ(settings.links.has_value(), c.frontend.has_value());
        if (settings.links && c.frontend) {
            EXPECT_EQ(settings.links->frontend, c.frontend);
            EXPECT_EQ(settings.links->maps, QStringLiteral("https://maps/m"));
            EXPECT_EQ(settings.links->weather, QStringLiteral("https://maps/w"));
        }
    }
}

// Each case must throw toolkit::Error instead of yielding defaults; settings given as an object
// count as "not text".
TEST(DeviceSettings, RefusesWhatTheDeviceEntryCannotMean) {
    ordered_json withoutLinks = entry("k", R"({"igcUpload":false})");
    withoutLinks.erase("_links");
    const struct {
        const char* name;
        ordered_json list;
    } cases[] = {
        {"answer not an object", ordered_json::array()},
        {"entry without links", deviceList({withoutLinks})},
        {"settings not text", deviceList({entry("k", {{"igcUpload", false}})})},
        {"settings text not JSON", deviceList({entry("k", "{igcUpload")})},
        {"settings text not an object", deviceList({entry("k", "[1]")})},
        {"selection not a list", deviceList({entry("k", R"({"selectedKivaraMaps":{"key":"alps"}})")})},
        {"selected key not text", deviceList({entry("k", R"({"selectedWeatherMaps":[{"key":7}]})")})},
        {"selected item not an object", deviceList({entry("k", R"({"selectedKivaraMaps":["alps"]})")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DeviceSettings::fromJson(QStringLiteral("k"), c.list), toolkit::Error);
    }
}

// An item without a provider, with a non-text type, or not an object at all is dropped. The
// unknown type "radio" with its unknown provider is kept with a null type, so the list holds three
// entries.
TEST(Integration, UnreadableItemsAreSkippedAndUnknownTypesKept) {
    const auto list = Integration::listFromJson(ordered_json::parse(R"({"integrations":[
        {"type":"notam","provider":"gpsaerodata","username":"ada","response":"{}"},
        {"type":"weather","username":"no provider"},
        {"type":"radio","provider":"elsewhere","username":"bob"},
        {"type":1,"provider":"skysight"},
        "weather",
        {"type":"weather","provider":"skysight","username":"ada.w"}]})"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].type, &IntegrationType::notam);
    EXPECT_EQ((*list)[0].username, QStringLiteral("ada"));
    EXPECT_EQ((*list)[1].type, nullptr);
    EXPECT_EQ((*list)[1].username, QStringLiteral("bob"));
    EXPECT_EQ((*list)[2].type, &IntegrationType::weather);

    // With no integrations member, or with one that is not a list, there is no list at all, as
    // opposed to an empty one.
    EXPECT_EQ(Integration::listFromJson(ordered_json::object()), std::nullopt);
    EXPECT_EQ(Integration::listFromJson(ordered_json::parse(R"({"integrations":{}})")), std::nullopt);
    EXPECT_EQ(IntegrationType::fromJson(QStringLiteral("weather")), &IntegrationType::weather);
    EXPECT_EQ(IntegrationProvider::fromJson(QStringLiteral("skysight")), &IntegrationProvider::skysight);
    // Provider names are matched case-sensitively.
    EXPECT_EQ(IntegrationProvider::fromJson(QStringLiteral("Skysight")), nullptr);
}

TEST(Account, HasAnIntegrationOnlyWhenItsListHoldsOneOfThatType) {
    // An answer holding only _links still reads, with every other member absent.
    Account account = accountFrom({{"_links", ordered_json::object()}});
    EXPECT_FALSE(account.hasIntegration(IntegrationType::weather));
    account.integrations = std::vector<Integration>{};
    // A missing list and an empty list both give false, and an entry of null type matches no type.
    EXPECT_FALSE(account.hasIntegration(IntegrationType::notam));
    account.integrations = {{nullptr, QStringLiteral("x"), {}}, {&IntegrationType::notam, QStringLiteral("ada"), {}}};
    EXPECT_TRUE(account.hasIntegration(IntegrationType::notam));
    EXPECT_FALSE(account.hasIntegration(IntegrationType::weather));
    EXPECT_EQ(account.integration(IntegrationType::notam)->username, QStringLiteral("ada"));
}
