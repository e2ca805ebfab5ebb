#pragma once

#include <QByteArray>
#include <vector>

namespace testing_support {

// Deterministic damaged copies of a well-formed file, for readers of outside input:
// bytes replaced (often by one that means something in text formats: quotes,
// brackets, separators, NUL, an invalid UTF-8 byte), removed, inserted or repeated,
// and the end cut off. Each copy carries one to three such edits.
std::vector<QByteArray> mutationsOf(const QByteArray& original, int count, unsigned seed = 7);

}  // namespace testing_support
