#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// The names a file is staged under beside its target until it is whole: hidden, and
// never ending in the target's suffix, so the device never takes part of a file for
// one. A sweep tells the program's own staged files from a user's by these shapes
// alone, so nothing else makes names of them.

// A write's, a fresh one for each write: ".<target>.<8 hexadecimal digits>~".
QString writeStagedName(const QString& target, quint32 tag);
// A resumable download's, the same each run so that a broken download resumes in
// it: ".<target>.part~".
QString downloadStagedName(const QString& target);

// What a name of either shape stages.
struct StagedName {
    enum class Kind { write, download };
    Kind kind;
    QString target;
};
// Null for a name of neither shape.
std::optional<StagedName> parseStagedName(const QString& name);

}  // namespace quenmar
