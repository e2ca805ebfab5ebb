#pragma once

#include <memory>

#include "toolkit/error.h"

namespace toolkit {

// Raised by a coroutine that resumed to find its object gone: nothing of the object
// may be touched any more, by the coroutine or by whoever awaits it.
class Gone : public Error {
public:
    using Error::Error;
};

// Held by an object whose coroutines wait for work elsewhere (a thread of the pool, a
// server): a watch taken before a wait tells after it whether the object is still
// there. A copy of the object is another object, with a lifetime of its own.
class Lifetime {
public:
    // what names the object in the error of a watch ("The cloud client").
    explicit Lifetime(const char* what) : what_(what) {}
    Lifetime(const Lifetime& other) : Lifetime(other.what_) {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    class Watch {
    public:
        Watch() = default;  // of nothing: over at once
        bool isOver() const { return alive_.expired(); }
        // Raises Gone once the object has gone.
        void check() const;

    private:
        friend class Lifetime;
        Watch(std::weak_ptr<const bool> alive, const char* what) : alive_(std::move(alive)), what_(what) {}
        std::weak_ptr<const bool> alive_;
        const char* what_ = "The object";
    };

    Watch watch() const { return Watch(alive_, what_); }

private:
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    const char* what_;
};

// A pointer to an object with a lifetime (its lifetime() gives it) for work that may
// outlast the object: used after the object went, it raises Gone instead of touching
// what was freed.
template <typename T>
class Watched {
public:
    Watched() = default;
    Watched(T& object) : object_(&object), watch_(object.lifetime().watch()) {}

    T& operator*() const {
        watch_.check();
        return *object_;
    }
    T* operator->() const { return &**this; }
    // Without the check: for comparing, never for using.
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
    Lifetime::Watch watch_;
};

}  // namespace toolkit
