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

struct Held {
    QString within;  // resolved
    QString path;
};

struct Waiter {
    std::function<bool()> stillHeld;
    toolkit::Completer<bool> released;
};

std::vector<Held>& held() {
    static std::vector<Held> holds;
    return holds;
}

// The roots of the volumes being ejected, resolved.
std::vector<QString>& ejecting() {
    static std::vector<QString> volumes;
    return volumes;
}

std::vector<Waiter>& waiters() {
    static std::vector<Waiter> waiting;
    return waiting;
}

// The folder as resolved: the device list may name a volume through a link, a writer
// through the resolved path, a caller through a link of its own. It stats the folder
// and those above it, as a write under the folder does on the loop; a folder that is
// gone keeps the name it was given.
QString resolved(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool isEjecting(const QString& within) {
    return std::ranges::any_of(ejecting(), [&](const QString& root) { return isInsideFolder(within, root); });
}

// Whether the hold lies on the volume whose root (resolved) is root.
auto isOn(const QString& root) {
    return [root](const Held& hold) { return isInsideFolder(hold.within, root); };
}

}  // namespace

FileHold::FileHold(const QString& within, QString path)
    : within_(resolved(within)), path_(QDir::cleanPath(path)), granted_(!isEjecting(within_)) {
    if (granted_)
        held().push_back({within_, path_});
}

FileHold::~FileHold() {
    if (!granted_)
        return;
    held().erase(
        std::ranges::find_if(held(), [&](const Held& hold) { return hold.path == path_ && hold.within == within_; }));
    std::erase_if(waiters(), [](Waiter& waiter) {
        if (waiter.stillHeld())
            return false;
        waiter.released.complete(true);
        return true;
    });
}

VolumeEjection::VolumeEjection(const QString& root) : root_(resolved(root)) { ejecting().push_back(root_); }

VolumeEjection::~VolumeEjection() { ejecting().erase(std::ranges::find(ejecting(), root_)); }

bool isBeingEjected(const QString& folder) { return isEjecting(resolved(folder)); }

QStringList heldFiles(const QString& root) {
    const auto on = isOn(resolved(root));
    QStringList paths;
    for (const Held& hold : held()) {
        if (on(hold))
            paths.append(hold.path);
    }
    return paths;
}

QCoro::Task<> filesReleased(QString root) {
    const auto stillHeld = [on = isOn(resolved(root))] { return std::ranges::any_of(held(), on); };
    if (!stillHeld())
        co_return;
    const toolkit::Completer<bool> released;
    waiters().push_back({stillHeld, released});
    co_await released;
}

QCoro::Task<> fileReleased(QString path) {
    const auto stillHeld = [path = QDir::cleanPath(path)] {
        return std::ranges::any_of(held(), [&](const Held& hold) { return isInsideFolder(path, hold.path); });
    };
    // The waiter resumes a turn later, when something may hold the file again.
    while (stillHeld()) {
        const toolkit::Completer<bool> released;
        waiters().push_back({stillHeld, released});
        co_await released;
    }
}

}  // namespace quenmar
