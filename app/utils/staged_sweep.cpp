#include "utils/staged_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "toolkit/off_loop.h"
#include "utils/file_descriptor.h"
#include "utils/file_name.h"
#include "utils/held_files.h"
#include "utils/log.h"
#include "utils/staged_name.h"
#include "utils/system_error.h"
#include "utils/volume_writer.h"

namespace quenmar {

namespace {

// A staged file as the listing found it.
struct Found {
    QString folder;  // below the swept folder, with a final "/"; empty for the folder itself
    QString name;
    QString target;
    dev_t device;
    ino_t inode;
};

struct Removal {
    int removed = 0;
    int failed = 0;
    int error = 0;  // the first failure's
};

struct CloseListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, CloseListing>;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Listing listingOf(int folder) {
    DIR* listing = folder >= 0 ? ::fdopendir(folder) : nullptr;
    if (!listing && folder >= 0)
        ::close(folder);
    return Listing(listing);
}

// A write's leftover goes wherever it lies; a download's only where the folder takes
// downloads, and not while the file is still wanted.
bool isSwept(const StagedName& staged, const StagedSweep& sweep) {
    if (staged.kind == StagedName::Kind::write)
        return true;
    return !sweep.downloadSuffix.isEmpty() && staged.target.endsWith(sweep.downloadSuffix, Qt::CaseInsensitive) &&
           isSafeFileName(staged.target) && !sweep.resumed.contains(staged.target, Qt::CaseInsensitive);
}

// Adds the staged files of the open folder at relative, and of its subfolders down
// to depth levels, to found. Names are judged before anything is asked of the device.
void collect(int folder, const QString& relative, int depth, const StagedSweep& sweep, std::vector<Found>& found) {
    const Listing listing = listingOf(folder);
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        const QString name = QFile::decodeName(raw);
        const std::optional<StagedName> staged = parseStagedName(name);
        const bool wanted = staged && isSwept(*staged, sweep);
        if (!wanted && (depth == 0 || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing.get()), raw.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (wanted && S_ISREG(info.st_mode))
            found.push_back({relative, name, staged->target, info.st_dev, info.st_ino});
        else if (depth > 0 && S_ISDIR(info.st_mode))
            collect(::openat(::dirfd(listing.get()), raw.constData(), kFolderFlags), relative + name + QLatin1Char('/'),
                    depth - 1, sweep, found);
    }
}

std::vector<Found> listStaged(const QString& folder, const StagedSweep& sweep) {
    std::vector<Found> found;
    collect(::open(QFile::encodeName(folder).constData(), kFolderFlags), QString(), sweep.depth, sweep, found);
    // Folder by folder, so that each is opened once for the removal.
    std::ranges::stable_sort(found, {}, &Found::folder);
    return found;
}

// Opens the folder at relative below top, one level at a time, never through a link.
FileDescriptor openBelow(int top, const QString& relative) {
    FileDescriptor folder(::dup(top));
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!folder.isOpen())
            break;
        folder = FileDescriptor(::openat(folder.get(), QFile::encodeName(part).constData(), kFolderFlags));
    }
    return folder;
}

Removal removeUnheld(const QString& folder, const std::vector<Found>& found, const QSet<QString>& held) {
    Removal removal;
    const FileDescriptor top(::open(QFile::encodeName(folder).constData(), kFolderFlags));
    if (!top.isOpen())
        return removal;
    std::optional<QString> openedAt;
    FileDescriptor opened;
    for (const Found& file : found) {
        const QString at = folder + QLatin1Char('/') + file.folder;
        if (held.contains(at + file.name) || held.contains(at + file.target))
            continue;
        if (openedAt != file.folder) {
            opened = openBelow(top.get(), file.folder);
            openedAt = file.folder;
        }
        const QByteArray name = QFile::encodeName(file.name);
        struct stat info {};
        // Only the file listed: whatever took its name since is not known to be staged.
        if (!opened.isOpen() || ::fstatat(opened.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_dev != file.device || info.st_ino != file.inode)
            continue;
        if (::unlinkat(opened.get(), name.constData(), 0) == 0) {
            ++removal.removed;
        } else if (const int error = errno; error != ENOENT && removal.failed++ == 0) {
            removal.error = error;
        }
    }
    return removal;
}

QString filesText(int count) {
    return QStringLiteral("%1 staged %2").arg(count).arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

}  // namespace

QCoro::Task<> sweepStagedFiles(QString volumeRoot, StagedSweep sweep) {
    const std::optional<QString> folder = volumeFolder(volumeRoot, sweep.folder, false);
    if (!folder)
        co_return;
    const FileHold sweeping(volumeRoot, *folder);
    if (!sweeping.granted())
        co_return;  // the volume is on its way out
    auto listing =
        toolkit::awaitDeviceWork(volumeRoot, [folder = *folder, sweep] { return listStaged(folder, sweep); });
    std::vector<Found> found = co_await std::move(listing);
    if (found.empty() || isBeingEjected(volumeRoot))
        co_return;
    // Taken once the listing is in: a write that began meanwhile holds its file by now.
    const QStringList heldNow = heldFiles(volumeRoot);
    auto removing = toolkit::awaitDeviceWork(
        volumeRoot, [folder = *folder, found = std::move(found), held = QSet<QString>(heldNow.begin(), heldNow.end())] {
            return removeUnheld(folder, found, held);
        });
    const Removal removal = co_await std::move(removing);
    if (removal.removed > 0)
        logUpdaters(QStringLiteral("Removed %1 left on %2").arg(filesText(removal.removed), volumeRoot));
    if (removal.failed > 0)
        logUpdaters(QStringLiteral("Cannot remove %1 left on %2 (%3)")
                        .arg(filesText(removal.failed), volumeRoot, systemErrorText(removal.error)));
}

}  // namespace quenmar
