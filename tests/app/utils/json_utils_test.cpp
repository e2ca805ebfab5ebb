/*
 * Checks JSON helpers on ordered_json: writing a value as plain text, reading one named member or
 * a member at a path while converting from its text form, and reading colours. Most cases mark the
 * line between an empty result and a raised toolkit::Error. An absent, null or unconvertible
 * member gives an empty result. A wrong final type where one is demanded, an unsupported target
 * type or a malformed colour function raises.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "toolkit/error.h"
#include "utils/json_utils.h"

using quenmar::getJsonValue;
using quenmar::ordered_json;
using quenmar::parse;

namespace {

// Texts and member names are written without quotes, with ", " between items and ".0" kept on
// whole doubles. Doubles use plain digits from 0.000001 up to below 1e21 and an exponent outside
// that range. The digits are the shortest that read back as the same double, so 0.1 + 0.2 gives
// 0.30000000000000004.
TEST(JsonText, EveryKindOfValue) {
    const struct {
        ordered_json value;
        const char* text;
    } cases[] = {
        {"abc", "abc"},
        {5, "5"},
        {-5, "-5"},
        {18446744073709551615u, "18446744073709551615"},
        {5.0, "5.0"},
        {0.25, "0.25"},
        {-2.5, "-2.5"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000.0"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {true, "true"},
        {nullptr, "null"},
        {ordered_json::parse(R"([1, "a", [2.0]])"), "[1, a, [2.0]]"},
        {ordered_json::parse(R"({"b": 1, "a": {"c": null}})"), "{b: 1, a: {c: null}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(quenmar::jsonText(c.value), c.text);
    }
}

TEST(JsonText, QStringGoesInAndOutAsUtf8) {
    ordered_json json = {{"city", QStringLiteral("Zürich")}};
    // dump leaves non-ASCII text as raw UTF-8 instead of escaping it.
    EXPECT_EQ(json.dump(), "{\"city\":\"Zürich\"}");
    EXPECT_EQ(json["city"].get<QString>(), QStringLiteral("Zürich"));
}

// A bool comes from a boolean or from "true"/"false" in any case, but not from "yes" or "1". An
// int comes from an integer or from trimmed decimal or 0x hex text. A missing member gives none.
TEST(Parse, ConvertsTheTextFormByType) {
    const auto json = ordered_json::parse(R"({
        "upper": "TRUE", "no": "false", "yes": "yes", "one": "1", "flag": true,
        "int": 12, "float": 12.0, "digits": " -42 ", "hex": "0x1F", "big": 3000000000,
        "fraction": "2.5", "word": "abc", "nothing": null
    })");
    EXPECT_EQ(parse<bool>(json, "upper"), true);
    EXPECT_EQ(parse<bool>(json, "no"), false);
    EXPECT_EQ(parse<bool>(json, "flag"), true);
    EXPECT_EQ(parse<bool>(json, "yes"), std::nullopt);
    EXPECT_EQ(parse<bool>(json, "one"), std::nullopt);
    EXPECT_EQ(parse<bool>(json, "missing"), std::nullopt);

    EXPECT_EQ(parse<int>(json, "int"), 12);
    // 12.0 is stored as a float, so it is refused as an int even though it is whole.
    EXPECT_EQ(parse<int>(json, "float"), std::nullopt);
    EXPECT_EQ(parse<int>(json, "digits"), -42);
    EXPECT_EQ(parse<int>(json, "hex"), 31);
    // 3000000000 does not fit an int and gives none, yet fits qint64 below.
    EXPECT_EQ(parse<int>(json, "big"), std::nullopt);
    EXPECT_EQ(parse<qint64>(json, "big"), 3000000000);
    EXPECT_EQ(parse<int>(json, "nothing"), std::nullopt);

    EXPECT_EQ(parse<double>(json, "int"), 12.0);
    EXPECT_EQ(parse<double>(json, "fraction"), 2.5);
    EXPECT_EQ(parse<double>(json, "word"), std::nullopt);

    // A null member gives the text "null", unlike a missing one; numbers give their JSON text.
    EXPECT_EQ(parse<QString>(json, "nothing"), "null");
    EXPECT_EQ(parse<QString>(json, "int"), "12");
    EXPECT_EQ(parse<QString>(json, "float"), "12.0");
    EXPECT_EQ(parse<QString>(json, "missing"), std::nullopt);
}

// An offset is taken away to reach UTC: 05:06:07 at +01:30 becomes 03:36:07, and 05:06 at -0200
// becomes 07:06. A fraction .1239 keeps 123 ms. Without a zone the time is local. An impossible
// date, hour 25, an unknown zone letter or empty text gives none.
TEST(Parse, DateTimes) {
    const auto at = [](const char* text) { return parse<QDateTime>({{"t", text}}, "t"); };
    EXPECT_EQ(at("2021-03-04T05:06:07Z"), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_EQ(at("2021-03-04T05:06:07Z")->timeSpec(), Qt::UTC);
    EXPECT_EQ(at("2021-03-04 05:06:07.1239+01:30"), QDateTime(QDate(2021, 3, 4), QTime(3, 36, 7, 123), Qt::UTC));
    EXPECT_EQ(at("2021-03-04T05:06-0200"), QDateTime(QDate(2021, 3, 4), QTime(7, 6), Qt::UTC));
    EXPECT_EQ(at("2021-03-04"), QDateTime(QDate(2021, 3, 4), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(at("2021-03-04")->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(at("2021-03-04T05:06:07"), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::LocalTime));
    for (const char* bad : {"yesterday", "2021-02-30", "2021-03-04T25:00", "2021-03-04T05:06:07Q", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(at(bad), std::nullopt);
    }
}

TEST(Parse, DurationsAndColours) {
    const auto json = ordered_json::parse(R"({"ms": 1500, "text": "soon", "colour": "#FF0000"})");
    EXPECT_EQ(parse<std::chrono::milliseconds>(json, "ms"), std::chrono::milliseconds(1500));
    // Text that is not a number raises here instead of giving none.
    EXPECT_THROW(parse<std::chrono::milliseconds>(json, "text"), toolkit::Error);
    EXPECT_EQ(parse<QColor>(json, "colour")->rgba(), 0xFFFF0000u);
    // An integer is taken as a raw ARGB value, so 1500 has zero alpha.
    EXPECT_EQ(parse<QColor>(json, "ms")->rgba(), 1500u);
}

// The call compiles for any type; an unsupported one raises only when run, with a message naming
// it.
TEST(Parse, UnsupportedTypeRaisesAtRunTime) {
    const ordered_json json = {{"url", "https://example.org"}};
    try {
        parse<QUrl>(json, "url");
        FAIL() << "no error";
    } catch (const toolkit::Error& error) {
        EXPECT_STREQ(error.what(), "Type QUrl is not supported in json deserialization");
    }
}

// A null at the path's end, a missing name, or a step into a list or a text gives none. A number
// read as QString gives its text.
TEST(GetJsonValue, FollowsThePath) {
    const auto json = ordered_json::parse(R"({"a": {"b": 3, "n": null, "l": [1]}, "list": [1], "text": "3"})");
    EXPECT_EQ(getJsonValue<QString>(json, {"a", "b"}), "3");
    EXPECT_EQ(getJsonValue<int>(json, {"a", "b"}), 3);
    EXPECT_EQ(getJsonValue<QString>(json, {"a", "n"}), std::nullopt);
    EXPECT_EQ(getJsonValue<int>(json, {"a", "missing"}), std::nullopt);
    EXPECT_EQ(getJsonValue<int>(json, {"missing", "b"}), std::nullopt);
    EXPECT_EQ(getJsonValue<int>(json, {"list", "b"}), std::nullopt);
    EXPECT_EQ(getJsonValue<int>(json, {"text", "b"}), std::nullopt);
    // A value itself is found where it stands, not copied.
    EXPECT_EQ(jsonMember(json, {"a", "l"}), &json["a"]["l"]);
    EXPECT_EQ(jsonMember(json, {"a", "n"}), nullptr);
    // The third argument starts the path at its second name, so only "b" is looked up in
    // json["a"].
    EXPECT_EQ(getJsonValue<int>(json["a"], {"a", "b"}, 1), 3);
}

// Here the final value must already have the asked type: text, a float or an out-of-range integer
// are not an int, an int is not a double or a bool. An empty path, or a start index at the path's
// end, raises.
TEST(GetJsonValue, WrongFinalTypeOrShortPathRaises) {
    const auto json = ordered_json::parse(R"({"text": "3", "int": 3, "float": 3.0, "flag": true, "big": 3000000000})");
    EXPECT_THROW(getJsonValue<int>(json, {"text"}), toolkit::Error);
    EXPECT_THROW(getJsonValue<int>(json, {"float"}), toolkit::Error);
    EXPECT_THROW(getJsonValue<int>(json, {"big"}), toolkit::Error);
    EXPECT_THROW(getJsonValue<double>(json, {"int"}), toolkit::Error);
    EXPECT_THROW(getJsonValue<bool>(json, {"int"}), toolkit::Error);
    EXPECT_EQ(getJsonValue<bool>(json, {"flag"}), true);
    EXPECT_EQ(getJsonValue<double>(json, {"float"}), 3.0);
    EXPECT_THROW(getJsonValue<int>(json, {}), toolkit::Error);
    EXPECT_THROW(getJsonValue<int>(json, {"int"}, 1), toolkit::Error);
}

// The forms taken are "#RRGGBB", "#AARRGGBB", rgb/rgba, hsl/hsla and an integer in decimal or 0x
// hex read as ARGB. A colour name or empty text gives none. The rows fix that alpha 0.5 gives 0x7F
// in rgba and 0x80 in hsla.
TEST(DeserializeColor, TextForms) {
    const struct {
        const char* text;
        std::optional<QRgb> argb;
    } cases[] = {
        {"#FF0000", 0xFFFF0000},
        {"#80FF0000", 0x80FF0000},
        {"rgb(255, 0, 0)", 0xFFFF0000},
        {"rgba(0, 0, 255, 0.5)", 0x7F0000FF},
        {"rgba(10,20,30,1)", 0xFF0A141E},
        {"hsl(120, 100%, 50%)", 0xFF00FF00},
        {"hsl(0, 0%, 50%)", 0xFF808080},
        {"hsla(240, 100%, 50%, 0.5)", 0x800000FF},
        {"4278190080", 0xFF000000},
        {"0xFF00FF00", 0xFF00FF00},
        {"red", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto colour = quenmar::deserializeColor(QString::fromUtf8(c.text));
        // The assertion stops the row at the first mismatch, so *c.argb is never read from an
        // empty optional.
        ASSERT_EQ(colour.has_value(), c.argb.has_value());
        if (colour) {
            EXPECT_EQ(colour->rgba(), *c.argb);
        }
    }
}

// Unlike an unknown name, a recognised form with the wrong count of values, a fraction where an
// integer is needed, a doubled dot or bad hex digits raises.
TEST(DeserializeColor, MalformedFunctionalFormsRaise) {
    for (const char* text :
         {"rgb(1, 2)", "rgb(1.5, 2, 3)", "rgba(1, 2, 3)", "hsl(1..2, 3, 4)", "#zz", "#12x", "hsla(1, 2, 3)"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(quenmar::deserializeColor(QString::fromUtf8(text)), toolkit::Error);
    }
}

}  // namespace
