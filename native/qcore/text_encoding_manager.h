#pragma once

#include <atomic>
#include <map>

#include "qcore/string.h"
#include "qcore/text_encoding.h"

namespace qcore::internal {

// The registry of encodings by name, names compared ignoring case. Safe to use from any thread.
class QCORE_API TextEncodingManager {
public:
    // Registers UTF-8 (also as the global encoding), UTF-16 in the machine's order and Windows-1250.
    TextEncodingManager();
    TextEncodingManager(const TextEncodingManager&) = delete;
    TextEncodingManager& operator=(const TextEncodingManager&) = delete;

    // The encoding registered under `name`, else the first whose isA accepts it, else null.
    TextEncoding::Ptr find(const String& name) const;
    void add(TextEncoding::Ptr encoding);
    void add(TextEncoding::Ptr encoding, const String& name);
    void remove(const String& name);

private:
    struct NoCaseLess {
        bool operator()(const String& a, const String& b) const { return a.CompareNoCase(b) < 0; }
    };

    // Spin lock: the critical sections are a map look-up long.
    class Guard {
    public:
        explicit Guard(std::atomic_flag& flag);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::atomic_flag& flag_;
    };

    std::map<String, TextEncoding::Ptr, NoCaseLess> encodings_;
    mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};

}  // namespace qcore::internal
