/*
 * Writes a file under a fresh staged name beside its target, then renames it over the target, so
 * the target holds either its old or its new whole content. create() opens the staged file
 * exclusively, write() fills it, close() optionally flushes it, and commit() closes with a flush
 * and places it. placeStaged() renames each file, then flushes each folder once. The destructor
 * removes the staged file unless commit() placed it.
 */
#include "utils/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>

#include "utils/device_flush.h"
#include "utils/staged_name.h"
#include "utils/system_error.h"

namespace quenmar {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A fresh name each time (11 bytes longer than the target's, which
// kMostFileNameBytes leaves room for).
QString stagedPath(const QString& target) {
    const QFileInfo info(target);
    // The random number makes each call's name new, and a name already taken is retried by
    // create().
    return info.dir().filePath(writeStagedName(info.fileName(), QRandomGenerator::global()->generate()));
}

}  // namespace

QString PlacingFailure::text() const { return QStringLiteral("%1 %2: %3").arg(step, path, systemErrorText(error)); }

std::optional<PlacingFailure> placeStaged(const std::vector<Placement>& files) {
    QStringList folders;
    for (const Placement& file : files) {
        // On failure the loop stops at this file, and files renamed before it stay placed.
        if (::rename(native(file.staged).constData(), native(file.target).constData()) != 0)
            return PlacingFailure{QStringLiteral("Cannot replace"), file.target, errno};
        const QString folder = QFileInfo(file.target).path();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // Folders are flushed once each, after all the renames: three files in two folders give two
    // flushes.
    for (const QString& folder : std::as_const(folders)) {
        if (const int error = flushFolder(folder))
            return PlacingFailure{QStringLiteral("Cannot flush the folder"), folder, error};
    }
    return std::nullopt;
}

std::unique_ptr<StagedFile> StagedFile::create(const QString& target, int mode, int& error) {
    // O_EXCL never opens what another writer or the volume put there.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Up to eight names are tried, a new one only after EEXIST; any other error stops at once.
        // Either way, error holds the last errno and null is returned.
        QString staged = stagedPath(target);
        FileDescriptor file(::open(native(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   static_cast<mode_t>(mode)));
        if (file.isOpen())
            return std::unique_ptr<StagedFile>(new StagedFile(target, std::move(staged), std::move(file)));
        error = errno;
        if (error != EEXIST)
            break;
    }
    return nullptr;
}

StagedFile::StagedFile(QString target, QString staged, FileDescriptor file)
    : target_(std::move(target)), staged_(std::move(staged)), file_(std::move(file)) {}

StagedFile::~StagedFile() {
    file_.close();
    // Once it took its target's name, nothing lies there: no call to the device.
    if (!placed_)
        ::unlink(native(staged_).constData());
}

int StagedFile::write(const QByteArray& bytes) {
    if (!file_.isOpen())
        return EBADF;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file_.get(), data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes is reported as ENOSPC, so the loop cannot spin.
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

bool StagedFile::startWriteBack() {
    // Only starts write-back of the whole file, from offset 0 to its end, without waiting; false
    // when the file is closed or the call fails.
    return file_.isOpen() && ::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
}

// Once the descriptor is closed, any later call returns the EBADF failure.
std::optional<PlacingFailure> StagedFile::close(bool flush) {
    if (!file_.isOpen())
        return PlacingFailure{QStringLiteral("Cannot commit"), target_, EBADF};
    // Named by its target, the file it is to become.
    if (const int error = flush ? flushDescriptor(file_.get(), target_) : 0)
        return PlacingFailure{QStringLiteral("Cannot flush"), target_, error};
    if (file_.close() != 0)
        return PlacingFailure{QStringLiteral("Cannot close"), target_, errno};
    return std::nullopt;
}

std::optional<PlacingFailure> StagedFile::commit() {
    if (std::optional<PlacingFailure> failure = close(true))
        return failure;
    std::optional<PlacingFailure> failure = placeStaged({placement()});
    // Set only on success, so after a failed commit the destructor still removes the staged file.
    placed_ = !failure;
    return failure;
}

}  // namespace quenmar
