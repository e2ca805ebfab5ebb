/*
 * Produces count damaged copies of a byte string from a std::mt19937 seeded with seed, so the same
 * arguments give the same copies every run. Each copy starts from the original and takes one to
 * three random edits in turn, each at a position below the copy's current length.
 */
#include "support/mutations.h"

#include <random>

namespace testing_support {

std::vector<QByteArray> mutationsOf(const QByteArray& original, int count, unsigned seed) {
    // Counted by the compiler: the NUL inside is one of them.
    static const QByteArray meaningful = QByteArrayLiteral("\"'{}[]<>/\\:;,=$&!?-.0123456789eE \t\r\n\x00\xff\xc3");
    std::mt19937 random(seed);
    // A random index in [0, bound), or 0 when bound is 0, so edits on an empty copy still have a
    // position.
    const auto below = [&random](qsizetype bound) { return bound > 0 ? qsizetype(random() % quint64(bound)) : 0; };
    // Half the time a byte from meaningful, otherwise any byte value.
    const auto someByte = [&] { return random() % 2 ? meaningful.at(below(meaningful.size())) : char(random() % 256); };
    std::vector<QByteArray> copies;
    copies.reserve(std::size_t(count));
    for (int made = 0; made < count; ++made) {
        QByteArray bytes = original;
        for (int edit = 0, edits = 1 + int(random() % 3); edit < edits; ++edit) {
            const qsizetype at = below(bytes.size());
            switch (random() % 5) {
            case 0:
                if (!bytes.isEmpty())
                    bytes[at] = someByte();
                break;
            case 1:
                bytes.remove(at, 1 + below(4));
                break;
            case 2:
                bytes.insert(at, someByte());
                break;
            case 3:
                // Repeats up to 16 bytes starting at at; mid clips at the end, so near the end
                // fewer bytes are repeated.
                bytes.insert(at, bytes.mid(at, 1 + below(16)));
                break;
            default:
                // at is below the size, so a non-empty copy always loses at least its last byte;
                // an empty one stays empty.
                bytes.truncate(at);
                break;
            }
        }
        copies.push_back(bytes);
    }
    return copies;
}

}  // namespace testing_support
