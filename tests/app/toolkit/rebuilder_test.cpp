#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "support/event_counter.h"
#include "support/pump.h"
#include "toolkit/rebuilder.h"

namespace {

using testing_support::pumpUntil;

void oneTurn() { QCoreApplication::processEvents(); }

// A window on screen that paces a rebuilder, which notes the frame of each rebuild
// and then runs onRebuild.
struct PacedPage {
    QWidget window;
    std::vector<int> rebuiltAt;
    std::function<void()> onRebuild;
    std::unique_ptr<toolkit::Rebuilder> rebuilder;
    std::unique_ptr<testing_support::EventCounter> counter;

    PacedPage() {
        rebuilder = std::make_unique<toolkit::Rebuilder>(
            [this] {
                rebuiltAt.push_back(counter->count());
                if (onRebuild)
                    onRebuild();
            },
            &window);
        window.show();
        // The rebuilder watches the window from its first request on.
        rebuilder->request();
        // Made after the rebuilder's first request: it counts each frame before the rebuilder sees it.
        counter = std::make_unique<testing_support::EventCounter>(*window.windowHandle(), QEvent::UpdateRequest);
        EXPECT_TRUE(pumpUntil([&] { return !rebuilder->isPending(); }));
        rebuiltAt.clear();
    }
};

TEST(Rebuilder, WithoutAWindowManyRequestsInOneTurnRebuildOnceOnTheNext) {
    int rebuilds = 0;
    toolkit::Rebuilder rebuilder([&] { ++rebuilds; });
    for (int request = 0; request < 50; ++request)
        rebuilder.request();
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(rebuilder.isPending());
    oneTurn();
    EXPECT_EQ(rebuilds, 1);
    oneTurn();
    EXPECT_EQ(rebuilds, 1);
    rebuilder.request();
    oneTurn();
    EXPECT_EQ(rebuilds, 2);
}

// However many requests come between frames, and however many turns the loop
// makes meanwhile, a frame carries one rebuild at most.
TEST(Rebuilder, OnScreenRebuildsAtMostOncePerFrameOfItsWindow) {
    PacedPage page;
    for (int request = 0; request < 50; ++request)
        page.rebuilder->request();
    EXPECT_TRUE(pumpUntil([&] { return !page.rebuilder->isPending(); }));
    ASSERT_EQ(page.rebuiltAt.size(), 1u);
    EXPECT_EQ(page.rebuiltAt[0], page.counter->count());

    page.rebuiltAt.clear();
    const int before = page.counter->count();
    for (int request = 0; request < 2000; ++request) {
        page.rebuilder->request();
        oneTurn();
    }
    EXPECT_TRUE(pumpUntil([&] { return !page.rebuilder->isPending(); }));
    ASSERT_FALSE(page.rebuiltAt.empty());
    EXPECT_GT(page.rebuiltAt.front(), before);
    for (std::size_t i = 1; i < page.rebuiltAt.size(); ++i)
        EXPECT_LT(page.rebuiltAt[i - 1], page.rebuiltAt[i]) << "two rebuilds in one frame";
}

// Qt asks for frames more often than a screen shows them: two rebuilds are never
// closer than one refresh of the screen.
TEST(Rebuilder, RebuildsNoCloserThanOneRefreshOfTheScreen) {
    PacedPage page;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> at;
    page.onRebuild = [&] { at.push_back(clock.nsecsElapsed()); };
    // A request at every turn of the loop.
    ASSERT_TRUE(pumpUntil([&] {
        page.rebuilder->request();
        return at.size() >= 5;
    }));
    const auto refresh = static_cast<qint64>(1e9 / page.window.screen()->refreshRate());
    // A millisecond for the time between the rebuilder's clock and this one.
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], refresh - 1000000) << "rebuild " << i;
}

// A request made while the page rebuilds (a widget reporting a change) gets a
// rebuild of its own at a later frame, not a nested one.
TEST(Rebuilder, RequestDuringTheRebuildRunsAtTheFollowingFrame) {
    PacedPage page;
    bool inside = false;
    bool nested = false;
    page.onRebuild = [&] {
        nested = nested || inside;
        inside = true;
        if (page.rebuiltAt.size() == 1)
            page.rebuilder->request();
        inside = false;
    };
    page.rebuilder->request();
    EXPECT_TRUE(pumpUntil([&] { return page.rebuiltAt.size() == 2; }));
    EXPECT_FALSE(nested);
    EXPECT_LT(page.rebuiltAt[0], page.rebuiltAt[1]);
}

// The frame is the rebuild's: the window repaints only what the rebuild changed,
// here nothing.
TEST(Rebuilder, FrameOfARebuildThatChangesNothingPaintsNothing) {
    PacedPage page;
    const testing_support::EventCounter paints(page.window, QEvent::Paint);
    for (int frame = 0; frame < 20; ++frame) {
        page.rebuilder->request();
        ASSERT_TRUE(pumpUntil([&] { return !page.rebuilder->isPending(); }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count(), 0);
}

TEST(Rebuilder, GoneBeforeItsFrameRebuildsNothing) {
    int rebuilds = 0;
    auto rebuilder = std::make_unique<toolkit::Rebuilder>([&] { ++rebuilds; });
    rebuilder->request();
    rebuilder.reset();
    oneTurn();
    EXPECT_EQ(rebuilds, 0);

    PacedPage page;
    page.rebuilder->request();
    const int before = page.counter->count();
    page.rebuilder.reset();
    EXPECT_TRUE(pumpUntil([&] { return page.counter->count() > before; }));
    EXPECT_TRUE(page.rebuiltAt.empty());
}

TEST(Rebuilder, OwnerMayGoAwayDuringItsRebuild) {
    int rebuilds = 0;
    std::unique_ptr<toolkit::Rebuilder> rebuilder;
    rebuilder = std::make_unique<toolkit::Rebuilder>([&] {
        ++rebuilds;
        rebuilder.reset();
    });
    rebuilder->request();
    oneTurn();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(rebuilder);
}

// The page moved into another window, or its window closed, before the frame came.
TEST(Rebuilder, WindowGoneBeforeItsFrameStillRebuilds) {
    QWidget host;
    auto* shown = new QWidget();
    shown->show();
    int rebuilds = 0;
    toolkit::Rebuilder rebuilder([&] { ++rebuilds; }, shown);
    rebuilder.request();
    ASSERT_TRUE(pumpUntil([&] { return rebuilds == 1; }));
    rebuilder.request();
    shown->setParent(&host);
    EXPECT_TRUE(pumpUntil([&] { return rebuilds == 2; }));

    // Hidden, it rebuilds on the next turn.
    rebuilder.request();
    oneTurn();
    EXPECT_EQ(rebuilds, 3);
}

}  // namespace
