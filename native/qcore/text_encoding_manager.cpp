/*
 * A registry of encodings keyed by case-insensitive name, guarded by a spin lock. Each public
 * operation holds the lock for its whole body. add without a name uses the encoding's
 * canonicalName. The constructor registers the default encodings.
 */
#include "qcore/text_encoding_manager.h"

#include <thread>

#include "qcore/utf16_encoding.h"
#include "qcore/utf8_encoding.h"
#include "qcore/windows1250_encoding.h"

namespace qcore::internal {

namespace {
constexpr int kSpinsBeforeYield = 10000;
}

TextEncodingManager::Guard::Guard(std::atomic_flag& flag) : flag_(flag) {
    // Acquire on taking and release on clearing, so map changes made under the lock are seen by
    // the next holder; the thread yields after every 10000 failed tries.
    for (int spins = 0; flag_.test_and_set(std::memory_order_acquire);) {
        if (++spins == kSpinsBeforeYield) {
            spins = 0;
            std::this_thread::yield();
        }
    }
}

TextEncodingManager::Guard::~Guard() { flag_.clear(std::memory_order_release); }

TextEncodingManager::TextEncodingManager() {
    auto utf8 = std::make_shared<UTF8Encoding>();
    // The same UTF-8 object is entered under GLOBAL and under its canonical name, so replacing the
    // global one later leaves UTF-8 findable by name.
    add(utf8, TextEncoding::GLOBAL);
    add(utf8);
    add(std::make_shared<UTF16Encoding>(UTF16Encoding::NATIVE_BYTE_ORDER));
    add(std::make_shared<Windows1250Encoding>());
}

TextEncoding::Ptr TextEncodingManager::find(const String& name) const {
    Guard guard(lock_);
    auto it = encodings_.find(name);
    if (it != encodings_.end())
        return it->second;
    // No exact key: each encoding is asked in map order whether it answers to the name, and the
    // first to accept wins.
    for (const auto& [key, encoding] : encodings_) {
        if (encoding->isA(name))
            return encoding;
    }
    return nullptr;
}

void TextEncodingManager::add(TextEncoding::Ptr encoding) {
    const String name(encoding->canonicalName());
    add(std::move(encoding), name);
}

void TextEncodingManager::add(TextEncoding::Ptr encoding, const String& name) {
    Guard guard(lock_);
    // A name already present is replaced.
    encodings_[name] = std::move(encoding);
}

void TextEncodingManager::remove(const String& name) {
    Guard guard(lock_);
    encodings_.erase(name);
}

}  // namespace qcore::internal
