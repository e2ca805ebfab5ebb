#include "toolkit/aside_thread.h"

#include <QCoreApplication>
#include <list>
#include <memory>
#include <thread>

namespace toolkit {

namespace {

struct Aside {
    std::thread thread;
    std::function<void()> stop;
};

// The threads under way; touched on the loop's thread only.
std::list<std::shared_ptr<Aside>>& running() {
    static std::list<std::shared_ptr<Aside>> threads;
    return threads;
}

// At the start of the application's end, while it is still whole: a thread ending
// now may still post its closure, which is then dropped with the application.
void stopAll() {
    const std::list<std::shared_ptr<Aside>> ending = std::exchange(running(), {});
    for (const auto& aside : ending)
        aside->stop();
    for (const auto& aside : ending)
        aside->thread.join();
}

}  // namespace

void runAside(std::function<std::function<void()>()> work, std::function<void()> stop) {
    [[maybe_unused]] static const bool stopsAtTheEnd = [] {
        qAddPostRoutine(stopAll);
        return true;
    }();
    auto aside = std::make_shared<Aside>();
    aside->stop = std::move(stop);
    running().push_back(aside);
    aside->thread = std::thread([work = std::move(work), weak = std::weak_ptr<Aside>(aside)]() mutable {
        std::function<void()> handBack = work();
        work = nullptr;  // what it held goes here, off the loop
        postToLoop([handBack = std::move(handBack), weak] {
            const auto aside = weak.lock();
            if (!aside)
                return;
            // The thread has only its return left.
            aside->thread.join();
            running().remove(aside);
            handBack();
        });
    });
}

}  // namespace toolkit
