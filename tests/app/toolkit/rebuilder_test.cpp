#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "support/pump.h"
#include "toolkit/rebuilder.h"

namespace {

void oneTurn() { QCoreApplication::processEvents(); }

TEST(Rebuilder, ManyRequestsInOneTurnRebuildOnceOnTheNext) {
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

// A request made while the page rebuilds (a widget reporting a change) gets a
// rebuild of its own on the following turn, not a nested one.
TEST(Rebuilder, RequestDuringTheRebuildRunsOnTheFollowingTurn) {
    int rebuilds = 0;
    bool nested = false;
    bool inside = false;
    std::unique_ptr<toolkit::Rebuilder> rebuilder;
    rebuilder = std::make_unique<toolkit::Rebuilder>([&] {
        nested = nested || inside;
        inside = true;
        if (++rebuilds == 1)
            rebuilder->request();
        inside = false;
    });
    rebuilder->request();
    oneTurn();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return rebuilds == 2; }));
    EXPECT_FALSE(nested);
}

TEST(Rebuilder, GoneBeforeItsTurnRebuildsNothing) {
    int rebuilds = 0;
    auto rebuilder = std::make_unique<toolkit::Rebuilder>([&] { ++rebuilds; });
    rebuilder->request();
    rebuilder.reset();
    oneTurn();
    EXPECT_EQ(rebuilds, 0);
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

}  // namespace
