/*
 * Resolves paths inside a device volume so that writes cannot escape it through links or "..", and
 * writes files there under staged names that are renamed over their targets on commit. checkPath
 * canonicalizes the root and rejects relative paths that escape it. walkFolders then steps folder
 * by folder, optionally making folders and checking each resolved step against the root;
 * volumeTarget and volumeFolder build on both. VolumeFileWriter and the whole-file helpers open
 * through volumeTarget, refuse volumes being ejected, and send every wait on the device to the
 * volume's queue through awaitDeviceWork.
 */
#include "utils/volume_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "toolkit/off_loop.h"
#include "utils/file_name.h"
#include "utils/log.h"
#include "utils/record_file.h"
#include "utils/system_error.h"

namespace quenmar {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

std::nullopt_t refuse(const QString& volumeRoot, const QString& relativePath, const QString& reason) {
    log().emoji(marker::updaters,
                QStringLiteral("Refused %1 on the volume %2: %3").arg(relativePath, volumeRoot, reason));
    return std::nullopt;
}

// False (logged) when target's volume is being ejected: it takes no new file.
bool mayWrite(const QString& volumeRoot, const QString& target) {
    if (!isBeingEjected(volumeRoot))
        return true;
    log().emoji(marker::updaters, QStringLiteral("Not writing %1: its volume is being ejected").arg(target));
    return false;
}

struct CheckedPath {
    QString root;       // the volume's resolved root
    QStringList parts;  // the cleaned relative path, split
};

std::optional<CheckedPath> checkPath(const QString& volumeRoot, const QString& relativePath) {
    // canonicalFilePath is empty when the root does not exist, which the next check turns into a
    // refusal.
    const QString root = QFileInfo(volumeRoot).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return refuse(volumeRoot, relativePath, QStringLiteral("the volume is not there"));
    const QString cleaned = QDir::cleanPath(relativePath);
    // Cleaning first catches paths like "a/../../b", which clean to "../b" and would leave the
    // volume.
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || cleaned == QLatin1String(".") ||
        cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return refuse(volumeRoot, relativePath, QStringLiteral("the path leaves the volume"));
    return CheckedPath{root, cleaned.split(QLatin1Char('/'))};
}

// Where a walk through the folders of a path ended.
struct Walked {
    QString path;
    // Without createFolders a missing folder ends the walk early: path is then the
    // whole path as it stands, since nothing lies beyond that folder.
    bool ended = false;
};

// Walks the first count parts from the root, making missing folders when asked.
std::optional<Walked> walkFolders(const QString& volumeRoot, const QString& relativePath, const CheckedPath& path,
                                  qsizetype count, bool createFolders) {
    QString folder = path.root;
    for (qsizetype i = 0; i < count; ++i) {
        const QString next = folder + QLatin1Char('/') + path.parts[i];
        struct stat entry {};
        // lstat succeeds on a link, even a dangling one; a dangling link then gets an empty
        // canonical path and is refused below.
        if (::lstat(native(next).constData(), &entry) != 0) {
            if (!createFolders)
                return Walked{QDir::cleanPath(next + QLatin1Char('/') + path.parts.mid(i + 1).join(QLatin1Char('/'))),
                              true};
            // EEXIST is accepted because the folder may have appeared between lstat and mkdir.
            if (::mkdir(native(next).constData(), 0755) != 0 && errno != EEXIST)
                return refuse(
                    volumeRoot, relativePath,
                    QStringLiteral("cannot create the folder %1 (%2)").arg(path.parts[i], systemErrorText(errno)));
        }
        const QString resolved = QFileInfo(next).canonicalFilePath();
        // Each step is resolved and checked against the root, so a folder that is a link pointing
        // out of the volume is refused.
        if (resolved.isEmpty() || !isInsideFolder(resolved, path.root))
            return refuse(volumeRoot, relativePath, QStringLiteral("its folder lies outside the volume"));
        if (!QFileInfo(resolved).isDir())
            return refuse(volumeRoot, relativePath, QStringLiteral("%1 is not a folder").arg(path.parts[i]));
        folder = resolved;
    }
    return Walked{folder};
}

}  // namespace

std::optional<QString> volumeTarget(const QString& volumeRoot, const QString& relativePath, bool createFolders) {
    const std::optional<CheckedPath> path = checkPath(volumeRoot, relativePath);
    if (!path)
        return std::nullopt;
    // All parts but the last are folders; a path of one part walks none and targets the root.
    const qsizetype folders = path->parts.size() - 1;
    const std::optional<Walked> folder = walkFolders(volumeRoot, relativePath, *path, folders, createFolders);
    if (!folder)
        return std::nullopt;
    if (folder->ended)
        return folder->path;

    const QString target = folder->path + QLatin1Char('/') + path->parts.last();
    struct stat existing {};
    // An existing target must be a regular file; a missing one is fine and will be created.
    if (::lstat(native(target).constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return refuse(volumeRoot, relativePath, QStringLiteral("it is a symbolic link"));
        if (!S_ISREG(existing.st_mode))
            return refuse(volumeRoot, relativePath, QStringLiteral("it is not a regular file"));
    }
    return target;
}

std::optional<QString> volumeFolder(const QString& volumeRoot, const QString& relativeFolder, bool createFolders) {
    const std::optional<CheckedPath> path = checkPath(volumeRoot, relativeFolder);
    if (!path)
        return std::nullopt;
    const std::optional<Walked> folder =
        walkFolders(volumeRoot, relativeFolder, *path, path->parts.size(), createFolders);
    // A folder walk that ended early means the folder is missing, so the result is null without a
    // log, unlike a refusal.
    return folder && !folder->ended ? std::optional<QString>(folder->path) : std::nullopt;
}

VolumeFileWriter::VolumeFileWriter(QString volume, QString target, std::unique_ptr<StagedFile> file)
    : volume_(std::move(volume)), target_(std::move(target)), file_(std::move(file)) {}

VolumeFileWriter::~VolumeFileWriter() = default;

std::unique_ptr<VolumeFileWriter> VolumeFileWriter::open(const QString& volumeRoot, const QString& relativePath) {
    const std::optional<QString> target = volumeTarget(volumeRoot, relativePath);
    if (!target)
        return nullptr;
    // Ejection is checked after the path and before any staged file exists on the volume.
    if (!mayWrite(volumeRoot, *target))
        return nullptr;
    int error = 0;
    // A staged file with mode 0644 is created beside the target; error carries the system error
    // for the log.
    std::unique_ptr<StagedFile> file = StagedFile::create(*target, 0644, error);
    if (!file) {
        log().emoji(marker::updaters,
                    QStringLiteral("Cannot create a file beside %1 (%2)").arg(*target, systemErrorText(error)));
        return nullptr;
    }
    return std::unique_ptr<VolumeFileWriter>(new VolumeFileWriter(volumeRoot, *target, std::move(file)));
}

bool VolumeFileWriter::fail(const PlacingFailure& failure) {
    error_ = failure.text();
    return false;
}

bool VolumeFileWriter::write(const QByteArray& bytes) {
    if (const int error = file_->write(bytes))
        return fail({QStringLiteral("Cannot write"), target_, error});
    return true;
}

QCoro::Task<bool> VolumeFileWriter::startWriteBack() {
    // The lock keeps this write-back, which may run on another thread, from overlapping stage or
    // finish on the same file.
    auto starting = toolkit::awaitDeviceWork(volume_, [this] {
        const std::lock_guard lock(flushing_);
        return file_->startWriteBack();
    });
    co_return co_await std::move(starting);
}

QCoro::Task<bool> VolumeFileWriter::commit() {
    auto committing = toolkit::awaitDeviceWork(volume_, [this] { return finish(); });
    co_return co_await std::move(committing);
}

// close(false) closes without flushing; the set flushes the whole file system once instead.
bool VolumeFileWriter::stage() {
    const std::lock_guard lock(flushing_);
    const std::optional<PlacingFailure> failure = file_->close(false);
    return !failure || fail(*failure);
}

bool VolumeFileWriter::finish() {
    const std::lock_guard lock(flushing_);
    const std::optional<PlacingFailure> failure = file_->commit();
    return !failure || fail(*failure);
}

QCoro::Task<bool> writeVolumeFile(QString volumeRoot, QString relativePath, QByteArray bytes) {
    const auto writer = VolumeFileWriter::open(volumeRoot, relativePath);
    if (!writer)
        co_return false;
    if (writer->write(bytes)) {
        auto committing = writer->commit();
        if (co_await std::move(committing))
            co_return true;
    }
    // Both a write failure and a commit failure reach this log; a refused open was already logged
    // inside open.
    log().emoji(marker::updaters, writer->errorString());
    co_return false;
}

QCoro::Task<bool> placeStagedFile(QString volumeRoot, QString staged, QString target) {
    // The hold lives until the coroutine ends, across the awaited placement.
    const FileHold held(volumeRoot, target);
    // staged and target are captured by value because the lambda runs in the device queue while
    // this frame is suspended.
    auto placing = toolkit::awaitDeviceWork(volumeRoot, [staged, target] { return placeStaged({{staged, target}}); });
    if (const std::optional<PlacingFailure> failure = co_await std::move(placing)) {
        log().emoji(marker::updaters,
                    QStringLiteral("%1 %2 (%3)").arg(failure->step, failure->path, systemErrorText(failure->error)));
        co_return false;
    }
    co_return true;
}

bool removeVolumeFile(const QString& volumeRoot, const QString& relativePath) {
    // No folders are created: a missing folder gives the full path, whose unlink then fails with
    // ENOENT and counts as removed.
    const std::optional<QString> target = volumeTarget(volumeRoot, relativePath, false);
    if (!target)
        return false;
    // A file that is already gone (ENOENT) counts as removed.
    if (::unlink(native(*target).constData()) == 0 || errno == ENOENT)
        return true;
    log().emoji(marker::updaters, QStringLiteral("Cannot delete %1 (%2)").arg(*target, systemErrorText(errno)));
    return false;
}

QCoro::Task<bool> writeVolumeRecord(QString volumeRoot, QString relativePath, QByteArray bytes, qint64 cap,
                                    bool damaged) {
    const std::optional<QString> target = volumeTarget(volumeRoot, relativePath);
    if (!target || !mayWrite(volumeRoot, *target))
        co_return false;
    const FileHold held(volumeRoot, *target);
    const RecordPlace place{*target, cap, QStringLiteral("Refused %1 on the volume %2").arg(relativePath, volumeRoot)};
    // bytes is moved into the lambda and place is copied, so the queued work owns its data while
    // the coroutine waits.
    auto writing = toolkit::awaitDeviceWork(volumeRoot, [place, bytes = std::move(bytes), damaged] {
        return tryRecordWrite([&] { return writeRecord(place, bytes, damaged); });
    });
    const RecordWritten written = co_await std::move(writing);
    co_return written.logged();
}

}  // namespace quenmar
