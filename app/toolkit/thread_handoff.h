#pragma once

#include <functional>
#include <memory>

// ThreadSanitizer sees the locks of code built with it, but not those inside Qt, which
// is built without it: work handed to another thread through Qt (a pool's queue, an
// event posted to the loop) looks to it as if handed over unguarded. Both sides of ours
// tell it instead. Without the sanitizer these do nothing.

#if defined(__SANITIZE_THREAD__)
#define QUENMAR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUENMAR_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUENMAR_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace toolkit {

// What this thread did before handing over on channel (any address both sides know)
// happens before what a thread does after taking over from it later.
inline void handOver([[maybe_unused]] const void* channel) {
#ifdef QUENMAR_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(channel));
#endif
}

inline void takeOver([[maybe_unused]] const void* channel) {
#ifdef QUENMAR_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(channel));
#endif
}

// While one lives, the sanitizer keeps no record of what this thread writes: for the
// carrier that Qt's templates build from a closure after the hand-over (the runnable
// of a pool, the slot object of QMetaObject::invokeMethod), whose fields the other
// thread reads and lets go. Whatever the closure refers to is handed over before.
class UnrecordedWrites {
public:
    UnrecordedWrites() {
#ifdef QUENMAR_THREAD_SANITIZER
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    }
    ~UnrecordedWrites() {
#ifdef QUENMAR_THREAD_SANITIZER
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
#endif
    }
    UnrecordedWrites(const UnrecordedWrites&) = delete;
    UnrecordedWrites& operator=(const UnrecordedWrites&) = delete;
};

// Gives carry a closure that runs work, for carry to hand to Qt for another thread;
// what this thread did before is taken as done before work runs there.
template <typename Carry>
void handOverThroughQt(std::function<void()> work, Carry carry) {
    auto handed = std::make_shared<const std::function<void()>>(std::move(work));
    handOver(handed.get());
    const UnrecordedWrites carrier;
    carry([handed] {
        takeOver(handed.get());
        (*handed)();
    });
}

}  // namespace toolkit
