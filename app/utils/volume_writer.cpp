#include "utils/volume_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "toolkit/off_loop.h"
#include "utils/device_flush.h"
#include "utils/file_name.h"
#include "utils/log.h"
#include "utils/record_file.h"
#include "utils/staged_name.h"
#include "utils/system_error.h"

namespace quenmar {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

std::nullopt_t refuse(const QString& volumeRoot, const QString& relativePath, const QString& reason) {
    log().emoji(marker::updaters,
                QStringLiteral("Refused %1 on the volume %2: %3").arg(relativePath, volumeRoot, reason));
    return std::nullopt;
}

// The rename of a file into path is on the volume only once its folder is flushed.
// Blocks for as long as the device takes.
void flushFolderOf(const QString& path) { flushFolder(QFileInfo(path).path()); }

// The hidden name beside the target that a write goes to first: 11 bytes longer,
// which kMostFileNameBytes leaves room for.
QString temporaryName(const QString& target) {
    const QFileInfo info(target);
    return info.dir().filePath(writeStagedName(info.fileName(), QRandomGenerator::global()->generate()));
}

struct CheckedPath {
    QString root;       // the volume's resolved root
    QStringList parts;  // the cleaned relative path, split
};

std::optional<CheckedPath> checkPath(const QString& volumeRoot, const QString& relativePath) {
    const QString root = QFileInfo(volumeRoot).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return refuse(volumeRoot, relativePath, QStringLiteral("the volume is not there"));
    const QString cleaned = QDir::cleanPath(relativePath);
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
        if (::lstat(native(next).constData(), &entry) != 0) {
            if (!createFolders)
                return Walked{QDir::cleanPath(next + QLatin1Char('/') + path.parts.mid(i + 1).join(QLatin1Char('/'))),
                              true};
            if (::mkdir(native(next).constData(), 0755) != 0 && errno != EEXIST)
                return refuse(
                    volumeRoot, relativePath,
                    QStringLiteral("cannot create the folder %1 (%2)").arg(path.parts[i], systemErrorText(errno)));
        }
        const QString resolved = QFileInfo(next).canonicalFilePath();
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
    const qsizetype folders = path->parts.size() - 1;
    const std::optional<Walked> folder = walkFolders(volumeRoot, relativePath, *path, folders, createFolders);
    if (!folder)
        return std::nullopt;
    if (folder->ended)
        return folder->path;

    const QString target = folder->path + QLatin1Char('/') + path->parts.last();
    struct stat existing {};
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
    return folder && !folder->ended ? std::optional<QString>(folder->path) : std::nullopt;
}

VolumeFileWriter::VolumeFileWriter(QString volume, QString target, QString temporary, FileDescriptor file)
    : volume_(std::move(volume)),
      target_(std::move(target)),
      temporary_(std::move(temporary)),
      file_(std::move(file)) {}

VolumeFileWriter::~VolumeFileWriter() {
    if (committed_)
        return;
    file_.close();
    ::unlink(native(temporary_).constData());
}

std::unique_ptr<VolumeFileWriter> VolumeFileWriter::open(const QString& volumeRoot, const QString& relativePath) {
    const std::optional<QString> target = volumeTarget(volumeRoot, relativePath);
    if (!target)
        return nullptr;
    if (isBeingEjected(volumeRoot)) {
        log().emoji(marker::updaters, QStringLiteral("Not writing %1: its volume is being ejected").arg(*target));
        return nullptr;
    }
    // A fresh name each try: O_EXCL never opens what another writer or the volume put there.
    int error = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString temporary = temporaryName(*target);
        FileDescriptor file(
            ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (file.isOpen())
            return std::unique_ptr<VolumeFileWriter>(
                new VolumeFileWriter(volumeRoot, *target, std::move(temporary), std::move(file)));
        error = errno;
        if (error != EEXIST)
            break;
    }
    log().emoji(marker::updaters,
                QStringLiteral("Cannot create a file beside %1 (%2)").arg(*target, systemErrorText(error)));
    return nullptr;
}

bool VolumeFileWriter::fail(const QString& step, int error) {
    error_ = QStringLiteral("%1 %2: %3").arg(step, target_, systemErrorText(error));
    return false;
}

bool VolumeFileWriter::write(const QByteArray& bytes) {
    if (!file_.isOpen())
        return fail(QStringLiteral("Cannot write"), EBADF);
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file_.get(), data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(QStringLiteral("Cannot write"), written < 0 ? errno : ENOSPC);
        data += written;
        left -= written;
    }
    return true;
}

QCoro::Task<bool> VolumeFileWriter::startWriteBack() {
    auto starting = toolkit::awaitDeviceWork(volume_, [this] {
        const std::lock_guard lock(flushing_);
        return file_.isOpen() && ::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
    });
    co_return co_await std::move(starting);
}

QCoro::Task<bool> VolumeFileWriter::commit() {
    auto committing = toolkit::awaitDeviceWork(volume_, [this] { return finish(); });
    co_return co_await std::move(committing);
}

bool VolumeFileWriter::closeFile(bool flush) {
    if (!file_.isOpen())
        return fail(QStringLiteral("Cannot commit"), EBADF);
    if (const int error = flush ? flushDescriptor(file_.get(), target_) : 0)
        return fail(QStringLiteral("Cannot flush"), error);
    if (file_.close() != 0)
        return fail(QStringLiteral("Cannot close"), errno);
    return true;
}

bool VolumeFileWriter::takeName() {
    if (::rename(native(temporary_).constData(), native(target_).constData()) != 0)
        return fail(QStringLiteral("Cannot replace"), errno);
    committed_ = true;
    return true;
}

bool VolumeFileWriter::stage() {
    const std::lock_guard lock(flushing_);
    return closeFile(false);
}

bool VolumeFileWriter::finish() {
    const std::lock_guard lock(flushing_);
    if (!closeFile(true) || !takeName())
        return false;
    flushFolderOf(target_);
    return true;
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
    log().emoji(marker::updaters, writer->errorString());
    co_return false;
}

QCoro::Task<bool> placeStagedFile(QString volumeRoot, QString staged, QString target) {
    const FileHold held(volumeRoot, target);
    auto placing = toolkit::awaitDeviceWork(volumeRoot, [staged, target] {
        if (::rename(native(staged).constData(), native(target).constData()) != 0)
            return errno;
        flushFolderOf(target);
        return 0;
    });
    if (const int error = co_await std::move(placing)) {
        log().emoji(marker::updaters, QStringLiteral("Cannot replace %1 (%2)").arg(target, systemErrorText(error)));
        co_return false;
    }
    co_return true;
}

bool removeVolumeFile(const QString& volumeRoot, const QString& relativePath) {
    const std::optional<QString> target = volumeTarget(volumeRoot, relativePath, false);
    if (!target)
        return false;
    if (::unlink(native(*target).constData()) == 0 || errno == ENOENT)
        return true;
    log().emoji(marker::updaters, QStringLiteral("Cannot delete %1 (%2)").arg(*target, systemErrorText(errno)));
    return false;
}

bool makeWayForVolumeRecord(const QString& volumeRoot, const QString& relativePath, qint64 size, qint64 cap,
                            bool damaged) {
    if (size > cap) {
        refuse(volumeRoot, relativePath,
               QStringLiteral("%1 bytes would pass its cap of %2").arg(size).arg(capText(cap)));
        return false;
    }
    if (!damaged)
        return true;
    const std::optional<QString> target = volumeTarget(volumeRoot, relativePath, false);
    const std::optional<QString> aside = target ? volumeTarget(volumeRoot, relativePath + damagedSuffix) : std::nullopt;
    if (!aside)
        return false;
    if (::rename(native(*target).constData(), native(*aside).constData()) == 0) {
        log().emoji(marker::updaters, keptAsideText(*target, *aside));
        return true;
    }
    if (errno == ENOENT)
        return true;
    log().emoji(marker::updaters, QStringLiteral("Cannot keep %1 aside (%2)").arg(*target, systemErrorText(errno)));
    return false;
}

}  // namespace quenmar
