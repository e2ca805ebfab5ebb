#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace quenmar {

// What a text names of its look; whatever it leaves out keeps the surrounding
// style (14 px, weight 400, colour 0xDD000000).
struct TextStyle {
    std::optional<int> size{};
    std::optional<QColor> color{};
    std::optional<int> weight{};
};

// The look that every page and widget shares: one font family, a small set of
// colour roles, a type scale with three weights, and the common spacings. Sizes are
// logical pixels.
class BrandStyles {
public:
    static inline const QString fontFamily = QStringLiteral("Montserrat");

    // Colour roles.
    static inline const QColor titleColor = QColor::fromRgba(0xFF152436);
    static inline const QColor brandColor = QColor::fromRgba(0xFF266A9D);
    static inline const QColor bodyColor = QColor::fromRgba(0xFF45505A);
    static inline const QColor secondaryColor = QColor::fromRgba(0xFF6B7885);
    static inline const QColor linkColor = QColor::fromRgba(0xFF538BB3);
    static inline const QColor buttonBackgroundColor = QColor::fromRgba(0xFFF0F5F8);
    static inline const QColor panelBackgroundColor = QColor::fromRgba(0xFFF8FAFC);
    static inline const QColor pageBackgroundColor = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor disabledColor = QColor::fromRgba(0x6622699D);
    static inline const QColor transparent = QColor::fromRgba(0x00000000);
    // The dialogs' barrier.
    static inline const QColor barrierColor = QColor::fromRgba(0x8A000000);

    // Type scale.
    static constexpr int pageTitleSize = 24;    // page titles, the device name
    static constexpr int dialogTitleSize = 20;  // dialog titles, the header's title
    static constexpr int bodySize = 14;         // dialog texts, body lines, row titles
    static constexpr int secondarySize = 12;    // secondary lines, links, subtitles
    static constexpr int buttonSize = 10;       // button captions, the header's version
    static constexpr int tagSize = 8;           // the recommended tag

    // Weights.
    static constexpr int w400 = 400;
    static constexpr int w500 = 500;
    static constexpr int w600 = 600;

    // Spacings between neighbouring items; pages keep pageMargin on every side and
    // panels stand pageMargin apart.
    static constexpr int gap4 = 4;
    static constexpr int gap8 = 8;
    static constexpr int gap16 = 16;
    static constexpr int gap32 = 32;
    static constexpr int pageMargin = 32;

    // The keyboard's focus ring around a control: a band in the title colour, parted
    // from the control by a line of the page colour, so that it stands out against the
    // page, a light face and a brand-coloured face alike.
    static constexpr int focusRingWidth = 2;
    static constexpr int focusRingGap = 1;

    // The surrounding style that a text's unnamed parts keep.
    static constexpr int defaultSize = bodySize;
    static constexpr int defaultWeight = w400;
    static inline const QColor defaultColor = QColor::fromRgba(0xDD000000);

    // A font of the brand family, drawn from the embedded face of that weight.
    static QFont font(int pixelSize, int weight);
    static QFont font(const TextStyle& style);
    static QColor color(const TextStyle& style) { return style.color.value_or(defaultColor); }
};

}  // namespace quenmar
