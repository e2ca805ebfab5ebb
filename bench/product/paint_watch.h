#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace bench {

// Watches a display for the first drawing into a mapped top-level window, as the
// X server sees it (DAMAGE extension): the moment a program's window is painted,
// whatever toolkit drew it. Made before the program starts.
class PaintWatch {
public:
    struct Paint {
        std::chrono::steady_clock::time_point at;
        int width = 0;
        int height = 0;
        std::uint32_t window = 0;  // the X window drawn into
    };

    explicit PaintWatch(const QString& display);
    ~PaintWatch();
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Which drawing counts: any, or only one that shows more than one colour (a
    // page, not the empty frame a window shows before its content is there).
    enum class Drawing { any, content };

    // The first paint, or nullopt when none came before the time limit.
    std::optional<Paint> awaitFirstPaint(std::chrono::milliseconds limit, Drawing wanted = Drawing::any);

private:
    // Whether the window shows more than one colour now.
    bool showsContent(std::uint32_t window, int width, int height);

    xcb_connection_t* connection_ = nullptr;
    unsigned damageEvent_ = 0;
};

}  // namespace bench
