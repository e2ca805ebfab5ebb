/*
 * Tests the restore-software wizard of the updater's main window by driving its widgets as a user
 * would: clicks, dropdown choices, empty folders that the program lists as removable volumes, and
 * simulated servers. The fixture starts the window, resets the wizard's state, shows the restore
 * page and keeps its body, which persists while other pages are shown. Helpers walk the steps
 * (introduction, sport, model, volume, progress) and read or dismiss the result dialog. The tests
 * check texts, sizes, colours sampled from the rendered image, the accessibility tree, and what
 * the main page shows after a successful or failed restore. A separate test checks how a paragraph
 * is split into link, underlined and plain spans.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include "bridge/native_tavri_info.h"
#include "sim/maker_paths.h"
#include "support/ink.h"
#include "support/main_page_window.h"
#include "support/widget_host.h"
#include "toolkit/dropdown_button.h"
#include "toolkit/picture_view.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/devices/device_type.h"
#include "updater/devices/sport.h"
#include "updater/log_manager.h"
#include "updater/ui/asset_manager.h"
#include "updater/ui/brand_dialog.h"
#include "updater/ui/brand_styles.h"
#include "updater/ui/pages/main_page_state.h"
#include "updater/ui/pages/restore_page_extension.h"
#include "updater/ui/pages/side_menu.h"
#include "updater/ui/widgets/brand_button.h"
#include "updater/ui/widgets/brand_menu_item.h"
#include "updater/ui/widgets/brand_progress_bar.h"
#include "updater/ui/widgets/brand_text.h"
#include "updater/ui/widgets/brand_update_item.h"
#include "updater/ui/widgets/rich_paragraph.h"
#include "updater/ui/widgets/sport_tile.h"
#include "updater/ui/widgets/tap_area.h"
#include "utils/injector.h"

using quenmar::BrandStyles;
using quenmar::RestorePageExtension;
using quenmar::UpdaterPage;
using testing_support::areaIn;
using testing_support::expectInk;
using testing_support::inkIn;
using testing_support::MainPageWindow;
using testing_support::SimulatedServers;

namespace {

using namespace std::chrono_literals;

// Collects the label of each entry in the dropdown's params, in order, so a test can compare the
// offered choices with an expected QStringList.
QStringList labelsOf(const toolkit::DropdownButton* list) {
    QStringList labels;
    for (const auto& entry : list->params().entries)
        labels << entry.label;
    return labels;
}

class RestorePageTest : public ::testing::Test {
protected:
    // start() must run before the state is touched. Settling lets the page build its body before
    // the cast. The ASSERT ends SetUp early if the shown body is not a RestorePageExtension, and
    // gtest then skips the test body.
    void SetUp() override {
        page.start();
        // What the side menu's "Restore software" does.
        wizard().reset();
        state().page.setValue(UpdaterPage::restore);
        page.settle();
        // dynamic_cast yields null when the shown body is another page type, which the next
        // assertion reports.
        wizardPage = dynamic_cast<RestorePageExtension*>(state().shownBody());
        ASSERT_NE(wizardPage, nullptr);
    }

    quenmar::MainPageState& state() { return page.state(); }
    quenmar::RestorePageState& wizard() { return state().restorePage; }
    // Made once, it stays while other pages are shown.
    RestorePageExtension& body() { return *wizardPage; }
    // The wizard's step index: 0 is the introduction, and 1 to 4 match the "STEP n OF 4" captions
    // the tests check.
    int stage() { return wizard().stage.value(); }

    // Settling after the click lets queued events run, so assertions see the state the click led
    // to.
    void click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton);
        page.settle();
    }
    void tapContinue() { click(body().continueButton()); }

    // Finds a sport's tile by accessible name. When no tile matches it records a non-fatal failure
    // carrying the sport's name and returns null.
    quenmar::SportTile* tileOf(const quenmar::Sport& sport) {
        for (quenmar::SportTile* tile : body().sportTiles())
            if (tile->accessibleName() == sport.name)
                return tile;
        ADD_FAILURE() << sport.name.toStdString();
        return nullptr;
    }

    // Opens the list and clicks the entry, as a user does.
    void choose(toolkit::DropdownButton* list, const QString& label) {
        // A fatal ASSERT inside this void helper returns only from the helper, so the calling test
        // keeps running unless it checks the outcome itself.
        const auto& entries = list->params().entries;
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.label == label; });
        ASSERT_NE(entry, entries.end()) << label.toStdString();
        list->showPopup();
        // The list ignores the release of the click that opened it for a moment.
        QElapsedTimer opened;
        opened.start();
        // Waits past the double-click interval plus a 100 ms margin. With a 400 ms interval, for
        // example, the click comes after 500 ms, once the popup accepts releases.
        page.waitFor([&] { return opened.elapsed() > QApplication::doubleClickInterval() + 100; });
        QAbstractItemView* view = list->view();
        // The row index is the entry's position in params().entries, which relies on the view's
        // rows being in the same order as those entries.
        const QRect item = view->visualRect(view->model()->index(int(entry - entries.begin()), 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        page.settle();
    }

    // An empty folder in the volume folder, a removable volume to the program.
    QString plugEmpty(const QString& name) {
        // The root is the volume folder joined with the name. The helper waits until the device
        // manager lists that path among its drives, then returns it for later comparisons with the
        // wizard's chosen root.
        const QString root = QDir(page.volumes()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(root));
        EXPECT_TRUE(page.waitFor([&] { return state().deviceManager.drives().contains(root); }));
        return root;
    }

    // Walks from the introduction to the volume step with these choices.
    void walkToVolumeStep(const quenmar::Sport& sport, const QString& model, const QString& root) {
        // Precondition: the wizard is on the introduction. Its steps are Continue to the sport
        // step, the tile, Continue to the model step, the model, Continue to the volume step, then
        // the volume.
        ASSERT_EQ(stage(), 0);
        tapContinue();
        click(tileOf(sport));
        tapContinue();
        // A click that reaches the popup before it has laid out its rows takes the first
        // one (seen under the sanitizers): choose again until the choice holds.
        for (int attempt = 0; attempt < 3 && !(wizard().model && wizard().model->name == model); ++attempt)
            choose(body().modelList(), model);
        // If three attempts did not make the choice hold, these assertions stop the helper.
        // Callers then fail on their own checks.
        ASSERT_NE(wizard().model, nullptr);
        ASSERT_EQ(wizard().model->name, model);
        tapContinue();
        // The volume choice is retried the same way, at most three times, until the wizard's root
        // equals the requested one.
        for (int attempt = 0; attempt < 3 && wizard().root != root; ++attempt)
            choose(body().rootList(), root);
        ASSERT_EQ(stage(), 3);
        ASSERT_EQ(wizard().root, root);
    }

    // The texts of the open result dialog.
    QStringList dialogTexts() {
        // Returns an empty list when no dialog is open; otherwise it returns the text of every
        // BrandText child, in findChildren order.
        QStringList texts;
        if (body().finalDialog())
            for (const auto* text : body().finalDialog()->findChildren<quenmar::BrandText*>())
                texts << text->text();
        return texts;
    }
    bool dialogShown() {
        // The dialog appears only once the restore run has finished, so the wait allows up to 60
        // s.
        return page.waitFor([&] { return body().finalDialog() && body().finalDialog()->isVisible(); }, 60s);
    }
    // Presses the dialog's one button; atOnce runs right after the press, before
    // anything else has run.
    void pressOk(const std::function<void()>& atOnce = {}) {
        // The result dialog must have exactly one button, labelled OK and sized 125 by 25.
        ASSERT_EQ(body().finalDialog()->buttons().size(), 1u);
        quenmar::BrandButton* ok = body().finalDialog()->buttons().front();
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_EQ(ok->size(), QSize(125, 25));
        QTest::mouseClick(ok, Qt::LeftButton);
        if (atOnce)
            atOnce();
        // The dialog has closed once finalDialog() returns null. The final settle lets the page
        // switch that follows complete.
        EXPECT_TRUE(page.waitFor([&] { return !body().finalDialog(); }));
        page.settle();
    }

    // Declared before page, so the window is built with these servers and destroyed before them,
    // since members are destroyed in reverse order.
    SimulatedServers servers;
    MainPageWindow page{servers};
    // Set in SetUp from the page's shown body.
    RestorePageExtension* wizardPage = nullptr;
};

// Checks the introduction's layout, its two links and their colours, the link to the support page,
// and the move to the sport step with its disabled and enabled Continue.
TEST_F(RestorePageTest, IntroductionLinksToSupportAndLeadsToTheSports) {
    RestorePageExtension& wizardPage = body();
    EXPECT_EQ(wizardPage.title()->text(), QStringLiteral("Restore Software"));
    EXPECT_FALSE(wizardPage.caption()->isVisible());
    EXPECT_FALSE(wizardPage.description()->isVisible());
    EXPECT_TRUE(wizardPage.iconColumn()->isVisible());
    EXPECT_EQ(wizardPage.icon()->picture(), state().assetManager.iconTriangle);
    // The 343 px column width also bounds every paragraph, as checked below.
    EXPECT_EQ(wizardPage.column()->width(), 343);
    EXPECT_FALSE(wizardPage.backButton()->isVisible());
    quenmar::BrandButton* next = wizardPage.continueButton();
    ASSERT_TRUE(next->isVisible());
    // A set onPressed means the button acts on a press. On the sport step it is cleared until a
    // sport is chosen.
    EXPECT_TRUE(next->params().onPressed);
    EXPECT_EQ(next->params().foreColor, BrandStyles::brandColor);
    EXPECT_TRUE(next->params().border);
    EXPECT_EQ(next->size(), QSize(81, 32));

    ASSERT_EQ(wizardPage.paragraphs().size(), 3u);
    EXPECT_EQ(wizardPage.paragraphs()[0]->text(),
              QStringLiteral("Please contact us if you\u2019re experiencing problems with your device."));
    EXPECT_EQ(wizardPage.paragraphs()[2]->text(),
              QStringLiteral("If you still want to restore software on your device, click \"Continue\" to proceed to "
                             "the next step."));
    // Every line of the introduction stays inside the step's column.
    for (const auto* paragraph : wizardPage.paragraphs())
        EXPECT_LE(paragraph->width(), 343);
    // The window is rendered once, and link and text colours are sampled from this image.
    const QImage drawn = page.image();
    std::vector<quenmar::TapArea*> links;
    for (const auto* paragraph : wizardPage.paragraphs())
        links.insert(links.end(), paragraph->regions().begin(), paragraph->regions().end());
    // The three paragraphs hold exactly two click regions between them, gathered here in paragraph
    // order.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0]->accessibleName(), QStringLiteral("contact us"));
    EXPECT_EQ(links[1]->accessibleName(), QStringLiteral("Quenmar support"));
    for (quenmar::TapArea* link : links) {
        SCOPED_TRACE(link->accessibleName().toStdString());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // Each link's area is mapped into window coordinates, and the ink drawn inside it must be
        // the expected link colour.
        expectInk(inkIn(drawn, areaIn(link, &page.window())), 0xFF538BB3);
    }
    // The text before the first link is in the body colour.
    const auto* first = wizardPage.paragraphs()[0];
    // The sampled strip starts at the paragraph's origin, ends 2 px before the first link's x, and
    // is 14 px tall, so it covers only the "Please " run.
    expectInk(inkIn(drawn, QRect(first->mapTo(&page.window(), QPoint(0, 0)), QSize(links[0]->x() - 2, 14))),
              0xFF45505A);
    page.saveScreenshot(QStringLiteral("0-introduction"));

    // Clicking the first link ("contact us") switches the main state to the support page.
    click(links[0]);
    EXPECT_EQ(state().page.value(), UpdaterPage::support);
    // Switching pages keeps the step.
    state().page.setValue(UpdaterPage::restore);
    page.settle();
    EXPECT_EQ(stage(), 0);

    tapContinue();
    EXPECT_EQ(stage(), 1);
    EXPECT_EQ(body().caption()->text(), QStringLiteral("RESTORE SOFTWARE STEP 1 OF 4"));
    EXPECT_EQ(body().title()->text(), QStringLiteral("Select sport"));
    EXPECT_EQ(body().description()->text(), QStringLiteral("for which this device was originally made for:"));
    EXPECT_FALSE(body().iconColumn()->isVisible());
    ASSERT_TRUE(body().backButton()->isVisible());
    EXPECT_EQ(body().backButton()->size(), QSize(81, 32));
    // Without a sport Continue is drawn disabled and does nothing.
    EXPECT_EQ(next->params().foreColor, BrandStyles::disabledColor);
    EXPECT_FALSE(next->params().onPressed);
    tapContinue();
    EXPECT_EQ(stage(), 1);
    page.saveScreenshot(QStringLiteral("1-sport-none"));

    const auto& tiles = body().sportTiles();
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0]->accessibleName(), QStringLiteral("Gliding"));
    EXPECT_EQ(tiles[1]->accessibleName(), QStringLiteral("Paragliding"));
    EXPECT_EQ(tiles[2]->accessibleName(), QStringLiteral("Hang gliding"));
    for (auto* tile : tiles)
        EXPECT_EQ(tile->size(), QSize(110, 110));
    // Choosing the second tile sets the wizard's sport to paragliding and marks only that tile as
    // chosen.
    click(tiles[1]);
    EXPECT_EQ(wizard().sport, &quenmar::Sport::paragliding);
    EXPECT_TRUE(tiles[1]->isChosen());
    EXPECT_FALSE(tiles[0]->isChosen());
    // The chosen tile's label: white on the brand colour.
    const QImage chosen = page.image();
    QWidget* label = tiles[1]->label();
    EXPECT_EQ(chosen.pixelColor(label->mapTo(&page.window(), QPoint(3, 3))), BrandStyles::brandColor);
    const QRect name = areaIn(tiles[1]->name(), &page.window());
    // Scans every pixel of the chosen tile's name area for the highest gray level. A value above
    // 240 shows that near-white text was drawn on the brand colour.
    int lightest = 0;
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = name.left(); x <= name.right(); ++x)
            lightest = std::max(lightest, qGray(chosen.pixel(x, y)));
    EXPECT_GT(lightest, 240);
    // The unchosen first tile keeps its name in the body colour.
    expectInk(inkIn(chosen, areaIn(tiles[0]->name(), &page.window())), 0xFF45505A);
    EXPECT_EQ(next->params().foreColor, BrandStyles::brandColor);
    page.saveScreenshot(QStringLiteral("1-sport-chosen"));

    // Back keeps the sport.
    click(body().backButton());
    EXPECT_EQ(stage(), 0);
    EXPECT_EQ(wizard().sport, &quenmar::Sport::paragliding);
    // Two presses: 0 to 1, then 1 to 2, which works at once because the sport was kept.
    tapContinue();
    tapContinue();
    EXPECT_EQ(stage(), 2);
}

// For each sport, the model list offers that sport's models, starts on the "Select" hint with
// Continue disabled, and a chosen model enables Continue. Back to the sport step clears the model.
TEST_F(RestorePageTest, ModelListFollowsTheSportAndBackClearsTheModel) {
    const struct {
        const quenmar::Sport& sport;
        QStringList models;
    } cases[] = {
        {quenmar::Sport::gliding, {"Tavri", "Tavri B", "Tavri D"}},
        {quenmar::Sport::hanggliding, {"Tavri E"}},
        {quenmar::Sport::paragliding, {"Tavri C", "Tavri F", "Tavri G", "Tavri H", "Tavri J"}},
    };
    // Moves to the sport step once; inside the loop each case goes from stage 1 to 2 and Back
    // returns it to 1.
    tapContinue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sport.name.toStdString());
        click(tileOf(c.sport));
        tapContinue();
        ASSERT_EQ(stage(), 2);
        EXPECT_EQ(body().caption()->text(), QStringLiteral("RESTORE SOFTWARE STEP 2 OF 4"));
        EXPECT_EQ(body().title()->text(), QStringLiteral("Select device model"));
        EXPECT_EQ(body().description()->text(), QStringLiteral("and model version:"));
        toolkit::DropdownButton* list = body().modelList();
        EXPECT_EQ(labelsOf(list), c.models);
        EXPECT_TRUE(list->showsHint());
        EXPECT_EQ(list->shownText(), QStringLiteral("Select"));
        EXPECT_FALSE(body().continueButton()->params().onPressed);

        // The last model of each list is chosen, for example "Tavri J" for paragliding.
        choose(list, c.models.back());
        EXPECT_EQ(wizard().model->name, c.models.back());
        EXPECT_EQ(list->shownText(), c.models.back());
        EXPECT_TRUE(body().continueButton()->params().onPressed);
        page.saveScreenshot(QStringLiteral("2-model-") + c.sport.value);

        // Back clears the model: forward again, the list asks anew.
        click(body().backButton());
        EXPECT_EQ(stage(), 1);
        EXPECT_EQ(wizard().model, nullptr);
    }
    // Paragliding, the last tile clicked, stays chosen, while its model was cleared, so the list
    // shows the hint again and Continue is disabled.
    tapContinue();
    EXPECT_EQ(body().modelList()->shownText(), QStringLiteral("Select"));
    EXPECT_EQ(body().continueButton()->params().foreColor, BrandStyles::disabledColor);
    // "Tavri G" is one of paragliding's models, so the choice holds.
    choose(body().modelList(), QStringLiteral("Tavri G"));
    // The open list, as a user sees it.
    body().modelList()->showPopup();
    page.settle();
    testing_support::saveScreenshotOf(*body().modelList()->view()->window(), QStringLiteral("2-model-list"));
    // The popup is closed before Continue so the press reaches the page rather than the open list.
    body().modelList()->hidePopup();
    tapContinue();
    EXPECT_EQ(stage(), 3);
}

// Sets sport, model and stage directly to reach the volume step without walking the earlier steps.
TEST_F(RestorePageTest, VolumeStepListsTheVolumesConnectedAtEachBuild) {
    wizard().sport = &quenmar::Sport::gliding;
    wizard().model = &quenmar::DeviceType::tavriB;
    wizard().stage.setValue(3);
    page.settle();
    EXPECT_EQ(body().caption()->text(), QStringLiteral("RESTORE SOFTWARE STEP 3 OF 4"));
    EXPECT_EQ(body().title()->text(), QStringLiteral("Select device volume"));
    EXPECT_EQ(body().description()->text(), QStringLiteral("this is the path to the root of the device file system:"));
    toolkit::DropdownButton* list = body().rootList();
    // No folder has been plugged yet, so the list has no entries and shows the no-device text in
    // place of "Select".
    EXPECT_TRUE(list->params().entries.empty());
    EXPECT_EQ(list->shownText(), QStringLiteral("No removable device connected"));
    EXPECT_FALSE(body().continueButton()->params().onPressed);
    page.saveScreenshot(QStringLiteral("3-volume-none"));

    const QString first = plugEmpty(QStringLiteral("NO NAME"));
    const QString second = plugEmpty(QStringLiteral("TAVRI"));
    // Both plugs must reach the list. The expected labels put "NO NAME" before "TAVRI".
    EXPECT_TRUE(page.waitFor([&] { return list->params().entries.size() == 2; }));
    EXPECT_EQ(labelsOf(list), (QStringList{first, second}));
    EXPECT_EQ(list->shownText(), QStringLiteral("Select"));
    choose(list, second);
    EXPECT_EQ(wizard().root, second);
    EXPECT_TRUE(body().continueButton()->params().onPressed);
    page.saveScreenshot(QStringLiteral("3-volume-chosen"));

    // Back keeps the choices.
    click(body().backButton());
    EXPECT_EQ(stage(), 2);
    EXPECT_EQ(wizard().model, &quenmar::DeviceType::tavriB);
    tapContinue();
    EXPECT_EQ(list->shownText(), second);

    // A chosen volume that goes stays chosen; the restore will tell.
    ASSERT_TRUE(QDir(second).removeRecursively());
    EXPECT_TRUE(page.waitFor([&] { return list->params().entries.size() == 1; }));
    EXPECT_EQ(list->shownText(), second);
    EXPECT_TRUE(body().continueButton()->params().onPressed);
}

// The names of what assistive technology reads as shown or focused at node or below.
QStringList shownBelow(QAccessibleInterface* node) {
    // Recurses through the accessibility tree and collects the Name of each node that is not
    // flagged invisible, or that is flagged focused even while invisible.
    QStringList names;
    const QAccessible::State state = node->state();
    if (!state.invisible || state.focused)
        names << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        names += shownBelow(node->child(i));
    return names;
}

// What assistive technology reads as focused at node or below, outside what is hidden.
void focusedBelow(QAccessibleInterface* node, std::vector<QObject*>& focused) {
    // Unlike shownBelow, an invisible node prunes its whole subtree, and only the objects of
    // focused nodes are collected.
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    if (state.focused)
        focused.push_back(node->object());
    for (int i = 0; i < node->childCount(); ++i)
        focusedBelow(node->child(i), focused);
}

// Assistive technology reads only the current step: nothing of the steps left behind
// shows or has the focus, and the new step's list takes the focus.
TEST_F(RestorePageTest, AssistiveTechnologyReadsOnlyTheCurrentStep) {
    // Walks to the volume step, then checks it and the model step reached by Back. Each pass ends
    // with Back, so the test finishes on stage 1.
    const QString root = plugEmpty(QStringLiteral("EMPTY"));
    walkToVolumeStep(quenmar::Sport::gliding, QStringLiteral("Tavri B"), root);
    struct Step {
        const char* name;
        toolkit::DropdownButton* list;
        toolkit::DropdownButton* leftBehind;
    };
    for (const Step& step : {Step{"volume", body().rootList(), body().modelList()},
                             Step{"model", body().modelList(), body().rootList()}}) {
        SCOPED_TRACE(step.name);
        // Widgets of other steps that must expose nothing: the list left behind, the progress
        // item, the sport tiles and the introduction paragraphs.
        std::vector<QWidget*> hidden{step.leftBehind, body().progressItem()};
        hidden.insert(hidden.end(), body().sportTiles().begin(), body().sportTiles().end());
        hidden.insert(hidden.end(), body().paragraphs().begin(), body().paragraphs().end());
        for (QWidget* widget : hidden)
            EXPECT_EQ(shownBelow(QAccessible::queryAccessibleInterface(widget)), QStringList());
        std::vector<QObject*> focused;
        focusedBelow(QAccessible::queryAccessibleInterface(&page.window()), focused);
        // Across the whole window tree exactly one object may be focused, the current step's list.
        EXPECT_EQ(focused, std::vector<QObject*>{step.list});
        click(body().backButton());
    }
    EXPECT_EQ(stage(), 1);
}

// Sets stage 4 and progress values directly, with no run, to check the item's title at each
// progress value.
TEST_F(RestorePageTest, ProgressTitleTurnsToTheShellUpdateAtHalfway) {
    wizard().stage.setValue(4);
    page.settle();
    quenmar::BrandUpdateItem* item = body().progressItem();
    EXPECT_EQ(body().caption()->text(), QStringLiteral("RESTORE SOFTWARE STEP 4 OF 4"));
    EXPECT_EQ(body().title()->text(), QStringLiteral("Your device is in good hands"));
    EXPECT_EQ(body().description()->text(), QStringLiteral("please wait until the restore is finished:"));
    EXPECT_FALSE(body().backButton()->isVisible());
    EXPECT_FALSE(body().continueButton()->isVisible());
    EXPECT_FALSE(item->button()->isVisible());
    EXPECT_EQ(item->params().status.icon, state().assetManager.iconDownload);
    const struct {
        std::optional<double> progress;
        const char* title;
    } cases[] = {
        {std::nullopt, "Downloading software"}, {0.0, "Downloading software"},     {0.4999, "Downloading software"},
        {0.5, "Downloading shell update"},      {1.0, "Downloading shell update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // nullopt means no report yet: the bar is hidden and the status line is empty. Any value,
        // 0.0 included, shows the bar.
        wizard().progress.setValue(c.progress);
        page.settle();
        EXPECT_EQ(item->titleText()->text(), QString::fromLatin1(c.title));
        // Before the first report an empty status line, then the bar.
        EXPECT_EQ(item->progressBar()->isVisible(), c.progress.has_value());
        if (!c.progress) {
            EXPECT_EQ(item->statusText()->text(), QString());
        }
    }
}

// Runs a whole restore against the simulated servers, watches the title change at halfway, checks
// the written file and the success dialog, and follows OK to the main page.
TEST_F(RestorePageTest, RestoreAgainstTheServerEndsInTheDeviceOnTheMainPage) {
    // The first installer comes slowly, so the first half can be watched.
    servers.state().faults().set("download", std::string(quenmar::sim::MakerPaths::tavriInstaller),
                                 quenmar::sim::Fault::slowBody());
    // The volume is plugged before the walk so the volume step can offer it.
    const QString root = plugEmpty(QStringLiteral("NO NAME"));
    walkToVolumeStep(quenmar::Sport::gliding, QStringLiteral("Tavri D"), root);
    tapContinue();
    EXPECT_EQ(stage(), 4);
    quenmar::BrandUpdateItem* item = body().progressItem();
    EXPECT_EQ(item->titleText()->text(), QStringLiteral("Downloading software"));
    page.saveScreenshot(QStringLiteral("4-progress-started"));
    // Waits up to 30 s for a reported progress strictly between 0.1 and 0.5, the stretch the slow
    // installer download keeps open.
    EXPECT_TRUE(page.waitFor(
        [&] {
            const auto progress = wizard().progress.value();
            return progress && *progress > 0.1 && *progress < 0.5;
        },
        30s));
    page.settle();
    EXPECT_EQ(item->titleText()->text(), QStringLiteral("Downloading software"));
    page.saveScreenshot(QStringLiteral("4-progress-software"));
    // Comparing a std::optional with a value is false while it holds nothing, since an empty
    // optional orders below every value. The wait therefore needs an actual report of at least
    // 0.5.
    EXPECT_TRUE(page.waitFor([&] { return wizard().progress.value() >= 0.5; }, 30s));
    page.settle();
    EXPECT_EQ(item->titleText()->text(), QStringLiteral("Downloading shell update"));

    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(dialogTexts(),
              (QStringList{QStringLiteral("Firmware copied to the device"),
                           QStringLiteral("Disconnect the USB cable and restart the device. Follow the "
                                          "instructions on the device to finish the restore process.")}));
    // Once the dialog shows, progress has reached exactly 1.0.
    EXPECT_EQ(wizard().progress.value(), 1.0);
    page.saveScreenshot(QStringLiteral("5-done"));

    quenmar::NativeTavriInfo written;
    // The restore writes TAVRI.nav at the volume root. Loading it must succeed, and its type must
    // read 4 for the chosen "Tavri D".
    ASSERT_TRUE(written.load(root + "/TAVRI.nav"));
    EXPECT_EQ(written.type(), 4);
    // OK lists the volumes anew (one pass, which reports what it found) and shows the main page.
    const auto passes = [] {
        // Counts the log's "Found" markers, one per listing pass over the volumes.
        return quenmar::Injector::get<quenmar::LogManager>().content().count(QStringLiteral("📱 Found "));
    };
    const qsizetype before = passes();
    // The check runs right after the press, before any waiting processes events, so the extra pass
    // must already have been logged by the press itself.
    pressOk([&] { EXPECT_EQ(passes(), before + 1); });
    EXPECT_EQ(state().page.value(), UpdaterPage::main);
    // The refreshed list knows the volume as the restored model, not updateable yet.
    ASSERT_TRUE(page.waitFor([&] { return state().selectedDevice && state().selectedDevice->rootPath == root; }));
    EXPECT_EQ(&state().selectedDevice->type, &quenmar::DeviceType::tavriD);
    // The restored volume is listed with serial number "0".
    EXPECT_EQ(state().selectedDevice->serialNumber, QStringLiteral("0"));
    // The wizard stays on its last step until it is reset.
    EXPECT_EQ(stage(), 4);
    page.saveScreenshot(QStringLiteral("6-main-page"));
}

// A 404 for the installer makes every restore fail. The first pass dismisses the failure dialog by
// clicking beside it and stays on step 4; the second presses OK and lands on the support page.
TEST_F(RestorePageTest, FailedRestoreOffersSupportAndAClickBesideItStaysOnTheStep) {
    servers.state().faults().set("download", std::string(quenmar::sim::MakerPaths::tavriInstaller),
                                 quenmar::sim::Fault::status(404));
    const QString root = plugEmpty(QStringLiteral("NO NAME"));
    for (const bool besides : {true, false}) {
        SCOPED_TRACE(besides ? "beside" : "OK");
        // Each pass resets the wizard and walks again with the same plugged root.
        wizard().reset();
        page.settle();
        walkToVolumeStep(quenmar::Sport::paragliding, QStringLiteral("Tavri H"), root);
        tapContinue();
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(dialogTexts(),
                  (QStringList{QStringLiteral("Restore failed"),
                               QStringLiteral("An error occured while attempting to restore your device. Please try "
                                              "again or contact Quenmar for support and share logs so we can figure "
                                              "out what went wrong together.")}));
        if (besides) {
            page.saveScreenshot(QStringLiteral("5-failed"));
            // The dialog's parent widget covers the page. A click at (4, 4) on it, outside the
            // dialog, closes the dialog.
            QWidget* barrier = body().finalDialog()->parentWidget();
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
            EXPECT_TRUE(page.waitFor([&] { return !body().finalDialog(); }));
            page.settle();
            EXPECT_EQ(state().page.value(), UpdaterPage::restore);
            EXPECT_EQ(stage(), 4);
        } else {
            pressOk();
            EXPECT_EQ(state().page.value(), UpdaterPage::support);
        }
    }
}

// Leaves the wizard on step 2 with a sport, switches pages, then checks that the side menu's last
// entry resets the wizard to the introduction and closes the menu.
TEST_F(RestorePageTest, MenuEntryStartsTheWizardAfreshFromAnyStep) {
    tapContinue();
    click(tileOf(quenmar::Sport::hanggliding));
    tapContinue();
    ASSERT_EQ(stage(), 2);
    // Another page meanwhile keeps the step and the choices.
    state().page.setValue(UpdaterPage::main);
    page.settle();
    EXPECT_EQ(stage(), 2);
    EXPECT_EQ(wizard().sport, &quenmar::Sport::hanggliding);

    state().pageMenu.openMenu();
    page.settle();
    // The open drawer's content must be the side menu, or the cast yields null.
    auto* menu = dynamic_cast<quenmar::SideMenu*>(state().frame()->drawerContent());
    ASSERT_NE(menu, nullptr);
    quenmar::BrandMenuItem* restore = menu->entries().back();
    EXPECT_EQ(restore->titleText()->text(), QStringLiteral("Restore software"));
    EXPECT_EQ(restore->iconView()->picture(), state().assetManager.iconRepair);
    // At the foot of the menu, below the flexible space.
    EXPECT_EQ(restore->geometry().bottom(), menu->height() - 1 - 8);
    click(restore);
    EXPECT_EQ(state().page.value(), UpdaterPage::restore);
    EXPECT_FALSE(state().pageMenu.isMenuOpen());
    EXPECT_EQ(stage(), 0);
    EXPECT_EQ(wizard().sport, nullptr);
    EXPECT_EQ(body().title()->text(), QStringLiteral("Restore Software"));
    page.saveScreenshot();
}

}  // namespace

// The paragraphs' parts: the link a click region in the link colour, the underlined
// word underlined, the rest in the body colour; empty parts show nothing.
TEST(RestoreRichTextTest, SplitsAParagraphIntoItsLinkUnderlinedWordAndPlainParts) {
    using quenmar::InlineSpan;
    using quenmar::MouseRegionSpan;
    using quenmar::TextSpan;
    // Each case gives a text, the link's text, an optional underlined word and the expected parts.
    // The last case shows that a link text missing from the paragraph yields no link span.
    const struct {
        const char* text;
        const char* link;
        std::optional<QString> underlined;
        // "[x]" a link, "_x_" underlined, else plain.
        QStringList parts;
    } cases[] = {
        {"Please contact us if you\u2019re experiencing problems with your device.",
         "contact us",
         std::nullopt,
         {"Please ", "[contact us]", " if you\u2019re experiencing problems with your device."}},
        {"Perform restore software procedure only after you received instructions from Quenmar support, otherwise "
         "you can damage your device.",
         "Quenmar support",
         QStringLiteral("damage"),
         {"Perform restore software procedure only after you received instructions from ", "[Quenmar support]",
          ", otherwise you can ", "_damage_", " your device."}},
        {"contact us first", "contact us", std::nullopt, {"[contact us]", " first"}},
        {"ends with the link", "the link", std::nullopt, {"ends with ", "[the link]"}},
        {"no link here", "contact us", QStringLiteral("here"), {"no link ", "_here_"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int taps = 0;
        // The tap callback only counts calls, so the test can confirm each link span carries it.
        const std::vector<InlineSpan> spans = RestorePageExtension::_buildRichText(
            QString::fromUtf8(c.text), QString::fromUtf8(c.link), [&taps] { ++taps; }, c.underlined);
        QStringList parts;
        for (const InlineSpan& span : spans) {
            // A span is either a link region, whose text must be in the link colour, or a text
            // run, in the body colour and possibly underlined. std::get throws if the span holds
            // neither alternative.
            if (const auto* link = std::get_if<MouseRegionSpan>(&span)) {
                parts << QStringLiteral("[%1]").arg(link->text.text);
                EXPECT_EQ(link->text.style.color, BrandStyles::linkColor);
                // Each link is tapped once here.
                link->onTap();
            } else {
                const auto& run = std::get<TextSpan>(span);
                parts << (run.underline ? QStringLiteral("_%1_").arg(run.text) : run.text);
                EXPECT_EQ(run.style.color, BrandStyles::bodyColor);
            }
        }
        EXPECT_EQ(parts, c.parts);
        // The tap count equals the number of bracketed parts, so every link span carries the given
        // callback and no plain span calls it.
        EXPECT_EQ(taps, int(parts.filter(QStringLiteral("[")).size()));
    }
}
