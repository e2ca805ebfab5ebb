/*
 * Builds a minimal UTF-8 HTML document from plain text; both parts are escaped once, the title
 * serving as both head title and heading, the paragraph as the body's only paragraph.
 */
#include "sim/html_page.h"

#include "sim/markup_text.h"

namespace quenmar::sim {

Reply HtmlPage::reply(const std::string& rawTitle, const std::string& rawParagraph) {
    const std::string title = MarkupText::escaped(rawTitle);
    const std::string paragraph = MarkupText::escaped(rawParagraph);
    return Reply::text("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
                           "</title></head>\n<body><h1>" + title + "</h1>\n<p>" + paragraph + "</p></body></html>\n",
                       "text/html; charset=utf-8");
}

}  // namespace quenmar::sim
