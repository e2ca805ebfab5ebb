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

}  // namespace
