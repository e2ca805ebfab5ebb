#include "utils/json_reader.h"

#include <gtest/gtest.h>

#include "toolkit/error.h"
#include "utils/json_utils.h"

using quenmar::kJsonDepth;
using quenmar::ordered_json;
using quenmar::readJson;

namespace {

QByteArray nested(int levels, const QByteArray& inner = "1") {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

TEST(ReadJson, KeepsWhatTheTextSays) {
    const auto json = readJson(R"({"z": 5, "a": 5.0, "big": 18446744073709551615, "text": "\u00e9\ud83d\ude00",
                                  "list": [null, true, -1], "z": "again"})");
    ASSERT_TRUE(json);
    // Members in the order written; a repeated name replaces the value in its first place.
    EXPECT_EQ(json->dump(), R"({"z":"again","a":5.0,"big":18446744073709551615,"text":"é😀","list":[null,true,-1]})");
    EXPECT_TRUE((*json)["a"].is_number_float());
    EXPECT_TRUE((*json)["big"].is_number_unsigned());
}

TEST(ReadJson, RefusesWhatIsNotOneWholeValue) {
    const QByteArray refused[] = {
        "",
        "{\"a\":1} x",
        "{\"a\":1",
        "[1,]",
        "\"\xff\"",       // malformed UTF-8
        "\"\\ud800\"",    // a lone surrogate
        "\"tab\there\"",  // a control character inside a text
        "1e400",          // no finite number
        "{'a': 1}",
    };
    for (const QByteArray& text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(readJson(text));
    }
}

TEST(ReadJson, RefusesTheWholeDocumentPastTheDepth) {
    EXPECT_TRUE(readJson(nested(kJsonDepth)));
    const QByteArray tooDeep[] = {
        nested(kJsonDepth + 1),
        // Deep inside a member that later members follow: nothing of it is kept.
        "{\"a\":" + nested(kJsonDepth) + ",\"b\":1}",
        QByteArray(kJsonDepth, '[') + "{\"a\":{}}" + QByteArray(kJsonDepth, ']'),
        // Far deeper than the loop could recurse through.
        nested(1000000),
    };
    for (const QByteArray& text : tooDeep) {
        SCOPED_TRACE(text.left(80).toStdString());
        EXPECT_FALSE(readJson(text));
    }
}

TEST(ReadJson, RefusesMoreValuesThanADocumentMayHold) {
    // The list itself is one of them.
    QByteArray many = "[0" + QByteArray(",0").repeated(qsizetype(quenmar::kJsonValues) - 1) + "]";
    EXPECT_FALSE(readJson(many));
    many.chop(3);
    EXPECT_TRUE(readJson(many + "]"));
}

TEST(ReadJson, TextOfAValueDeeperThanAnyDocumentRaises) {
    ordered_json deep = 1;
    for (int level = 0; level <= kJsonDepth; ++level)
        deep = ordered_json::array({std::move(deep)});
    EXPECT_THROW(quenmar::jsonText(deep), toolkit::Error);
    EXPECT_EQ(quenmar::jsonText((*readJson(nested(kJsonDepth)))[0]).count('['), kJsonDepth - 1);
}

}  // namespace
