/*
 * Registers two fixed GET routes at the MakerPaths article paths; each answers a static page with
 * a title and one sentence, and neither reads the request or the state.
 */
#include "sim/help_server.h"

#include "sim/html_page.h"
#include "sim/maker_paths.h"

namespace quenmar::sim {

HelpServer::HelpServer(State& state) : HttpServer("help", state) {
    get(std::string(MakerPaths::connectionArticle), [](const auto&) {
        return HtmlPage::reply("Tavri will not connect to the PC", "Check the USB cable and the connection mode.");
    });
    get(std::string(MakerPaths::firmwareArticle), [](const auto&) {
        return HtmlPage::reply("Firmware updates", "How to install new firmware on your instrument.");
    });
}

}  // namespace quenmar::sim
