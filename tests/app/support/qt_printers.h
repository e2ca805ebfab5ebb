#pragma once

// Included into every test source by the build, so that one printer is seen everywhere.

#include <QByteArray>
#include <QString>
#include <gtest/gtest-printers.h>
#include <ostream>

// Failed expectations show Qt texts as quoted, escaped text instead of the bytes of the
// object. In the global namespace, Qt's, where gtest looks for them.
inline void PrintTo(const QString& text, std::ostream* out) { *out << ::testing::PrintToString(text.toStdString()); }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << ::testing::PrintToString(bytes.toStdString());
}
