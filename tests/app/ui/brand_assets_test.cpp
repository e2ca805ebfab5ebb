/*
 * Checks the brand's visual assets: that the embedded font faces load and each requested weight
 * really draws heavier ink, that a text style naming only a size falls back to the default weight,
 * family and colour, and that AssetManager builds its pictures at fixed sizes. Ink is measured by
 * drawing a fixed sample string into a grayscale image and summing its darkness, so weight checks
 * rest on drawn pixels rather than on what QFontInfo reports. Drawings are checked for explicit
 * width and height on their first tag. Pictures are checked for a 64-pixel height and for repeat
 * lookups comparing equal. A shared animated icon is shown twice to prove both views repaint.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "support/pump.h"
#include "support/widget_host.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device_type.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_fonts.h"
#include "updater/ui/brand_styles.h"
#include "utils/asset_loader.h"

using quenmar::AssetLoader;
using quenmar::AssetManager;
using quenmar::BrandFonts;
using quenmar::BrandStyles;
using testing_support::WidgetHost;

namespace {

// How much ink a text leaves: the summed darkness of its pixels.
double inkOf(const QFont& font) {
    // Grayscale8 stores one gray level per pixel, and the white fill means every untouched pixel
    // adds zero ink to the sum below.
    QImage image(400, 40, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Firmware UPDATE 8.04"));
    painter.end();
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += 255 - qGray(image.pixel(x, y));
    return ink;
}

// Each weight is drawn from its own embedded face. Asking the brand family for a
// weight would pass QFontInfo (which echoes the request) but draw the 400 face.
TEST(BrandFonts, EachWeightDrawsItsOwnFace) {
    // Loads the embedded faces before any family or font is asked for below.
    BrandFonts::load();
    EXPECT_EQ(BrandFonts::family(400), QStringLiteral("Montserrat"));
    EXPECT_EQ(BrandFonts::family(500), QStringLiteral("Montserrat Medium"));
    EXPECT_EQ(BrandFonts::family(600), QStringLiteral("Montserrat SemiBold"));
    // QFontInfo reports the family the font resolved to, so each weight must resolve to its own
    // face name and not to the base family.
    for (int weight : {400, 500, 600})
        EXPECT_EQ(QFontInfo(BrandStyles::font(14, weight)).family(), BrandFonts::family(weight)) << weight;

    const double regular = inkOf(BrandStyles::font(14, 400));
    const double medium = inkOf(BrandStyles::font(14, 500));
    const double semiBold = inkOf(BrandStyles::font(14, 600));
    // Each step up must add more than 4 % ink: with regular at 100000, medium must exceed 104000,
    // and semi-bold must exceed 1.04 times medium.
    EXPECT_LT(regular * 1.04, medium);
    EXPECT_LT(medium * 1.04, semiBold);

    // A font built from the bare family with only a DemiBold weight request; ink within 2 % of
    // regular shows that this request still draws the regular face, which is why the per-weight
    // families are used.
    QFont naive(BrandStyles::fontFamily);
    naive.setPixelSize(14);
    naive.setWeight(QFont::DemiBold);
    EXPECT_NEAR(inkOf(naive) / regular, 1.0, 0.02);
}

TEST(BrandStyles, TextNamingOnlyASizeKeepsTheSurroundingColourAndTheFamily) {
    // Only size is set, so every other TextStyle field keeps its default: weight 400, the base
    // family, and black with alpha 0xDD.
    const quenmar::TextStyle style{.size = 20};
    EXPECT_EQ(BrandStyles::font(style).pixelSize(), 20);
    EXPECT_EQ(BrandStyles::font(style).weight(), 400);
    EXPECT_EQ(BrandStyles::font(style).family(), QStringLiteral("Montserrat"));
    EXPECT_EQ(BrandStyles::color(style).rgba(), 0xDD000000u);
}

TEST(AssetManager, BuildsEveryIconOnceAtItsSize) {
    const AssetManager assets;
    // Pointers to PictureRef members, so one loop can reach each icon through assets.*icon.
    const AssetManager::PictureRef AssetManager::*icons[] = {
        &AssetManager::iconUpdater,  &AssetManager::iconBurger,   &AssetManager::iconCheckmark,
        &AssetManager::iconDownload, &AssetManager::iconUpload,   &AssetManager::iconExclamation,
        &AssetManager::iconProgress, &AssetManager::iconRss,      &AssetManager::iconEject,
        &AssetManager::iconDevices,  &AssetManager::iconSettings, &AssetManager::iconQuestion,
        &AssetManager::iconTray,     &AssetManager::iconQuit,     &AssetManager::iconRepair,
        &AssetManager::iconHover,    &AssetManager::iconTriangle, &AssetManager::iconCheck};
    for (auto icon : icons) {
        ASSERT_TRUE(assets.*icon);
        // Only the progress icon may be animated; every other icon in the list must be a still
        // picture.
        EXPECT_EQ((assets.*icon)->isAnimated(), icon == &AssetManager::iconProgress);
    }
    // Row and menu icons fit the 20-wide icon box.
    for (auto icon :
         {&AssetManager::iconCheckmark, &AssetManager::iconDownload, &AssetManager::iconUpload,
          &AssetManager::iconExclamation, &AssetManager::iconProgress, &AssetManager::iconEject,
          &AssetManager::iconDevices, &AssetManager::iconSettings, &AssetManager::iconQuestion, &AssetManager::iconTray,
          &AssetManager::iconQuit, &AssetManager::iconRepair, &AssetManager::iconBurger, &AssetManager::iconRss})
        EXPECT_EQ((assets.*icon)->size(), QSize(20, 20));
}

// Every drawing states its own size, so it is drawn the same wherever it is shown.
TEST(AssetManager, DrawingsStateTheirSize) {
    // Each name becomes assets/icon_<name>.svg, and each sport's icon path is appended after them.
    QStringList drawings;
    for (const char* name : {"updater", "burger", "checkmark", "download", "upload", "exclamation", "rss", "eject",
                             "devices", "settings", "question", "tray", "quit", "repair", "hover", "triangle", "check"})
        drawings << QStringLiteral("assets/icon_%1.svg").arg(QLatin1String(name));
    for (const quenmar::Sport* sport : quenmar::Sport::values())
        drawings << sport->icon;
    for (const QString& drawing : drawings) {
        SCOPED_TRACE(drawing.toStdString());
        const std::optional<QByteArray> bytes = AssetLoader::read(drawing);
        ASSERT_TRUE(bytes);
        // Only the text before the first '>' is searched, so width and height must sit on the
        // first tag; the leading space keeps names such as stroke-width from matching.
        const QByteArray head = bytes->left(bytes->indexOf('>'));
        EXPECT_TRUE(head.contains(" width=\"") && head.contains(" height=\""));
    }
}

TEST(AssetManager, ModelAndSportPicturesLoadAtTheirLogicalSize) {
    const AssetManager assets;
    // The unknown-device picture is checked together with every device type's picture.
    QStringList pictures{QStringLiteral("assets/device_unknown.png")};
    for (const quenmar::DeviceType* type : quenmar::DeviceType::values())
        pictures << type->picture;
    for (const QString& path : pictures) {
        SCOPED_TRACE(path.toStdString());
        const AssetManager::PictureRef picture = assets.picture(path);
        ASSERT_TRUE(picture);
        // Only the height is fixed at 64, so each picture keeps its own width.
        EXPECT_EQ(picture->size().height(), 64);
        // A second lookup of the same path must compare equal to the first PictureRef.
        EXPECT_EQ(assets.picture(path), picture);
    }
    for (const quenmar::Sport* sport : quenmar::Sport::values())
        EXPECT_TRUE(assets.picture(sport->icon)) << sport->icon.toStdString();
    // A path with no asset yields an empty PictureRef, so lookups can be tested for truth.
    EXPECT_FALSE(assets.picture(QStringLiteral("assets/missing.png")));
}

// One picture object in two places: both show it, and the animation runs in both.
TEST(AssetManager, SharedAnimationRunsWhereverItIsShown) {
    const AssetManager assets;
    WidgetHost host(QSize(120, 60));
    // Both views take the same iconProgress reference, so they show one picture object.
    auto* first = host.add(new toolkit::PictureView(assets.iconProgress));
    auto* second = host.add(new toolkit::PictureView(assets.iconProgress));
    EXPECT_EQ(first->picture(), second->picture());
    EXPECT_EQ(first->size(), QSize(20, 20));
    // Crops the host's rendered image to a view's rectangle, mapped into window coordinates.
    const auto frameOf = [&](QWidget* view) {
        return host.image().copy(QRect(view->mapTo(&host.window(), QPoint(0, 0)), view->size()));
    };
    const QImage before = frameOf(first);
    EXPECT_EQ(frameOf(second), before);
    // pumpUntil runs the event loop until both crops differ from the first frame, so the animation
    // has to advance in each view, not only in one.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return frameOf(first) != before && frameOf(second) != before; }));
    host.saveScreenshot();
}

}  // namespace
