#include "updater/log_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <cstdio>

namespace quenmar {

LogManager::LogManager(QString file, Clock clock) : file_(std::move(file)), clock_(std::move(clock)) {
    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder)) {
        toStandardError_ = true;
        std::fprintf(stderr, "Could not create the log folder %s; the log goes to standard error\n",
                     qUtf8Printable(folder));
        return;
    }
    rotate();
}

void LogManager::rotate() {
    const QFileInfo info(file_);
    if (!info.exists() || info.size() <= rotationSize)
        return;
    const QString rotated = file_ + QLatin1Char('.') + QString::number(clock_().toMSecsSinceEpoch());
    // Only a complete copy lets the original go.
    if (QFile::copy(file_, rotated))
        QFile::remove(file_);
}

void LogManager::write(const QString& line) {
    // Qt keeps milliseconds only, so the fraction always has three digits.
    const QString time = QLocale::c().toString(clock_(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const QByteArray entry = (time + QStringLiteral(": ") + line + QLatin1Char('\n')).toUtf8();
    if (toStandardError_) {
        std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stderr);
        return;
    }
    QFile out(file_);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append) && out.write(entry) == entry.size() && out.flush())
        return;
    std::fprintf(stderr, "Could not append to the log file %s: %s\n", qUtf8Printable(file_),
                 qUtf8Printable(out.errorString()));
}

QString LogManager::content() const {
    QFile in(file_);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(in.readAll());
    return decoder.hasError() ? QString() : text;
}

}  // namespace quenmar
