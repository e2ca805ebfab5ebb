#include "toolkit/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>

namespace toolkit {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why folder may not serve, or empty when it may.
QString unfit(const QString& folder, qsizetype longest) {
    const QByteArray name = QFile::encodeName(folder);
    if (name.size() > longest)
        return QStringLiteral("%1 is too long for a socket's path").arg(folder);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(folder, systemError(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is no folder").arg(folder);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(folder);
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is open to other users").arg(folder);
    return {};
}

}  // namespace

PrivateFolder PrivateFolder::find(const QString& runtime, const QString& temporary, qsizetype longest) {
    QStringList passedOver;
    if (runtime.isEmpty()) {
        passedOver.append(QStringLiteral("XDG_RUNTIME_DIR is not set"));
    } else {
        const QString why = unfit(runtime, longest);
        if (why.isEmpty())
            return {runtime, {}};
        passedOver.append(why);
    }
    if (!temporary.isEmpty()) {
        const QString own = QDir(temporary).filePath(QStringLiteral("quenmar-updater-%1").arg(::geteuid()));
        // One that is there already serves only if it is private and ours. A new one gets
        // its mode again, whatever the umask took from it.
        if (::mkdir(QFile::encodeName(own).constData(), 0700) == 0)
            ::chmod(QFile::encodeName(own).constData(), 0700);
        const QString why = unfit(own, longest);
        if (why.isEmpty())
            return {own, {}};
        passedOver.append(why);
    }
    return {{}, passedOver.join(QStringLiteral("; "))};
}

}  // namespace toolkit
