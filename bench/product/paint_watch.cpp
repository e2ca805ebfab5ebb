/*
 * Reports when a newly created top-level window of the display is first drawn into, using the X
 * DAMAGE extension. The constructor connects, checks for DAMAGE and selects substructure
 * notifications on the root, so creations of the root's children queue on the connection from then
 * on. awaitFirstPaint later drains that queue. It keeps the size and mapped state of each window
 * created, and attaches a damage object to each. A damage notify on a mapped window ends the wait;
 * when only content counts, showsContent first reads back the window's pixels.
 */
#include "paint_watch.h"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

struct Window {
    int width = 0;
    int height = 0;
    bool mapped = false;
    std::uint32_t damage = 0;
};

}  // namespace

PaintWatch::PaintWatch(const QString& display) {
    connection_ = xcb_connect(display.toLatin1().constData(), nullptr);
    if (const int error = xcb_connection_has_error(connection_))
        throw std::runtime_error("cannot connect to display " + display.toStdString() + " (xcb error " +
                                 std::to_string(error) + ")");
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!damage || !damage->present)
        throw std::runtime_error("the display has no DAMAGE extension");
    // DAMAGE's notify code is an offset from the event base the server assigned to the extension,
    // so it is only known at run time.
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The version handshake has to come before other DAMAGE requests; the reply is fetched only to
    // wait for it, then freed.
    std::free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure notify on the root delivers create, configure and map events of the root's
    // children, that is of top-level windows only.
    xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
    // Listening before the program starts: no window of it is missed.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

PaintWatch::~PaintWatch() { xcb_disconnect(connection_); }

bool PaintWatch::showsContent(std::uint32_t window, int width, int height) {
    // A Z-pixmap image of the whole window with every plane; the unique_ptr frees the reply on
    // every return path.
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(width),
                                          std::uint16_t(height), ~0u),
                            nullptr),
        &std::free);
    // No reply, for instance when the server answers the request with an error, counts as no
    // content.
    if (!image)
        return false;
    // 32 bits a pixel at the depth of 24 that the display has.
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    // Compares each pixel with the first, ignoring the top byte; an image of one pixel or none
    // gives false.
    for (int i = 1; i < count; ++i)
        if ((pixels[i] & 0xFFFFFF) != (pixels[0] & 0xFFFFFF))
            return true;
    return false;
}

std::optional<PaintWatch::Paint> PaintWatch::awaitFirstPaint(std::chrono::milliseconds limit, Drawing wanted) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Only windows whose creation this call reads are tracked; damage, configure and map events of
    // any other window are ignored.
    std::map<xcb_window_t, Window> windows;
    for (;;) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection_), &std::free);
        if (!event) {
            if (xcb_connection_has_error(connection_))
                throw std::runtime_error("the display went away");
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The time left is checked only when the queue is empty, so events already queued are
            // still handled after the deadline.
            if (left.count() <= 0)
                return std::nullopt;
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&descriptor, 1, int(left.count()));
            continue;
        }
        // Taken as soon as the event is read, so the image read in showsContent is not counted in
        // the paint time.
        const auto now = std::chrono::steady_clock::now();
        // The top bit marks events sent by another client; masking it lets those match too.
        const unsigned type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            // Watched from its creation: its first drawing follows its mapping.
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
            const std::uint32_t damage = xcb_generate_id(connection_);
            windows[created->window] = {created->width, created->height, false, damage};
            // At the non-empty level the server sends one notify when the window's damage goes
            // from empty to non-empty, and no more until it is cleared.
            xcb_damage_create(connection_, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(connection_);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get());
            if (const auto found = windows.find(configured->window); found != windows.end()) {
                found->second.width = configured->width;
                found->second.height = configured->height;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
            if (const auto found = windows.find(mapped->window); found != windows.end())
                found->second.mapped = true;
        } else if (type == damageEvent_) {
            const auto* damaged = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            const auto found = windows.find(damaged->drawable);
            if (found == windows.end())
                continue;
            const Window& window = found->second;
            // Cleared first, so that a drawing after the look below is reported again.
            if (wanted == Drawing::content)
                xcb_damage_subtract(connection_, window.damage, XCB_NONE, XCB_NONE);
            // A drawing before the map, into a window not shown yet, does not count.
            if (window.mapped &&
                (wanted == Drawing::any || showsContent(damaged->drawable, window.width, window.height)))
                return Paint{now, window.width, window.height, damaged->drawable};
        }
    }
}

}  // namespace bench
