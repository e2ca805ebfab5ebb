#include "sim/html_page.h"

namespace quenmar::sim {

Reply HtmlPage::reply(const std::string& title, const std::string& paragraph) {
    return Reply::text("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
                           "</title></head>\n<body><h1>" + title + "</h1>\n<p>" + paragraph + "</p></body></html>\n",
                       "text/html; charset=utf-8");
}

}  // namespace quenmar::sim
