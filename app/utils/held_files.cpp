#include "utils/held_files.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <vector>

#include "toolkit/completer.h"
#include "utils/file_name.h"

namespace quenmar {

namespace {

struct Waiter {
    std::function<bool()> stillHeld;
    toolkit::Completer<bool> released;
};

std::vector<QString>& held() {
    static std::vector<QString> paths;
    return paths;
}

// The roots of the volumes being ejected, each as spellingsOf gives it.
std::vector<QString>& ejecting() {
    static std::vector<QString> roots;
    return roots;
}

std::vector<Waiter>& waiters() {
    static std::vector<Waiter> waiting;
    return waiting;
}

// A root as the device list names it and as resolved: a writer holds the resolved
// path of its file, a download the path it was given.
QStringList spellingsOf(const QString& root) {
    QStringList roots{QDir::cleanPath(root)};
    const QString resolved = QFileInfo(root).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != roots.front())
        roots.append(resolved);
    return roots;
}

QStringList heldInside(const QStringList& roots) {
    QStringList inside;
    for (const QString& path : held()) {
        if (std::ranges::any_of(roots, [&](const QString& root) { return isInsideFolder(path, root); }))
            inside.append(path);
    }
    return inside;
}

}  // namespace

FileHold::FileHold(QString path) : path_(QDir::cleanPath(path)), granted_(!isBeingEjected(path_)) {
    if (granted_)
        held().push_back(path_);
}

FileHold::~FileHold() {
    if (!granted_)
        return;
    held().erase(std::ranges::find(held(), path_));
    std::erase_if(waiters(), [](Waiter& waiter) {
        if (waiter.stillHeld())
            return false;
        waiter.released.complete(true);
        return true;
    });
}

VolumeEjection::VolumeEjection(QString root) : roots_(spellingsOf(root)) {
    ejecting().insert(ejecting().end(), roots_.begin(), roots_.end());
}

VolumeEjection::~VolumeEjection() {
    for (const QString& root : std::as_const(roots_))
        ejecting().erase(std::ranges::find(ejecting(), root));
}

bool isBeingEjected(const QString& path) {
    const QString cleaned = QDir::cleanPath(path);
    return std::ranges::any_of(ejecting(), [&](const QString& root) { return isInsideFolder(cleaned, root); });
}

QStringList heldFiles(const QString& root) { return heldInside(spellingsOf(root)); }

QCoro::Task<> filesReleased(QString root) {
    const QStringList roots = spellingsOf(root);
    const auto stillHeld = [roots] { return !heldInside(roots).isEmpty(); };
    if (!stillHeld())
        co_return;
    const toolkit::Completer<bool> released;
    waiters().push_back({stillHeld, released});
    co_await released;
}

QCoro::Task<> fileReleased(QString path) {
    const auto stillHeld = [path = QDir::cleanPath(path)] {
        return std::ranges::any_of(held(), [&](const QString& holder) { return isInsideFolder(path, holder); });
    };
    // The waiter resumes a turn later, when something may hold the file again.
    while (stillHeld()) {
        const toolkit::Completer<bool> released;
        waiters().push_back({stillHeld, released});
        co_await released;
    }
}

}  // namespace quenmar
