#include "utils/html_text.h"

#include <gtest/gtest.h>

using quenmar::decodeHtmlReferences;

namespace {

TEST(HtmlText, DecodesNamedAndNumericReferences) {
    const struct {
        const char* text;
        const char16_t* decoded;
    } cases[] = {
        {"a &amp; b &lt;i&gt;", u"a & b <i>"},
        {"&nbsp;&eacute;&Eacute;", u"\u00a0\u00e9\u00c9"},
        {"&NotEqualTilde;", u"\u2242\u0338"},              // two code points
        {"&CounterClockwiseContourIntegral;", u"\u2233"},  // the longest name
        {"&#65;&#x42;&#X43;&#0068", u"ABCD"},
        {"&#x1F600;", u"\U0001F600"},
        {"&#0;&#xD800;&#x110000;&#99999999999999999999;", u"\ufffd\ufffd\ufffd\ufffd"},
        // Legacy names count without ";", the longest that fits.
        {"&copy 2021 &notit; &ampere", u"\u00a9 2021 \u00acit; &ere"},
        // What starts no reference stays.
        {"&unknown; & &; &#; &#x; &#xZ; &", u"&unknown; & &; &#; &#x; &#xZ; &"},
        {"no reference", u"no reference"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeHtmlReferences(QString::fromUtf8(c.text)), QString::fromUtf16(c.decoded));
    }
}

TEST(HtmlText, DecodesUpToALimitOfWholeCharacters) {
    const struct {
        const char* text;
        qsizetype limit;
        const char16_t* decoded;
        bool whole;
    } cases[] = {
        {"abc", 3, u"abc", true},
        {"abcd", 3, u"abc", false},
        {"a\U0001F600b", 2, u"a\U0001F600", false},  // a pair of UTF-16 units is one character
        {"a&amp;b", 2, u"a&", false},
        {"a&#x1F600;", 2, u"a\U0001F600", true},
        {"a&NotEqualTilde;", 2, u"a\u2242", false},  // the second of a name's two characters left out
        {"a&NotEqualTilde;", 3, u"a\u2242\u0338", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const quenmar::DecodedHtml decoded = decodeHtmlReferences(QString::fromUtf8(c.text), c.limit);
        EXPECT_EQ(decoded.text, QString::fromUtf16(c.decoded));
        EXPECT_EQ(decoded.whole, c.whole);
    }
}

}  // namespace
