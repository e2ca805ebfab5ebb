/*
 * Opens a connection of its own for one click. It sends a pointer move and a press and release of
 * button 1 through the XTEST extension, waits for a round trip, then disconnects.
 */
#include "pointer_click.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <stdexcept>

namespace bench {

void clickAt(const QString& display, QPoint point) {
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        throw std::runtime_error("cannot connect to display " + display.toStdString());
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Motion relative to the root window puts the pointer at the absolute screen point; the
    // coordinates are cut to 16 bits.
    xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, std::int16_t(point.x()),
                        std::int16_t(point.y()), 0);
    xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Carried out once the server has answered a request sent after them.
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    std::free(focus);
    xcb_disconnect(connection);
}

}  // namespace bench
