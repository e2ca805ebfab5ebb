#include "slow_volume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace bench {

std::unique_ptr<SlowVolume> SlowVolume::make(const QString& image, const QString& files, QString& skipped) {
    std::unique_ptr<SlowVolume> volume(new SlowVolume);
    QProcess& script = volume->script_;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A session of its own: a terminal's Ctrl-C must not end it before it has undone its work.
    script.start(QStringLiteral("setsid"), {QStringLiteral("sh"), QStringLiteral(SLOW_VOLUME), image, files});
    while (!script.canReadLine()) {
        if (!script.waitForReadyRead(120000))
            throw std::runtime_error("slow_volume.sh said nothing");
    }
    const QString line = QString::fromUtf8(script.readLine()).trimmed();
    const QStringList ready = line.split(QLatin1Char(' '));
    if (ready.size() == 3 && ready[0] == QLatin1String("ready")) {
        volume->device_ = ready[1];
        volume->number_ = ready[2];
        return volume;
    }
    skipped = line.section(QStringLiteral(": "), 1);
    if (skipped.isEmpty())
        skipped = line;
    return nullptr;
}

bool SlowVolume::isFree() const {
    // A mounted file system holds its block device exclusively until it is done with it.
    const int held = ::open(device_.toLocal8Bit().constData(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (held < 0)
        return false;
    ::close(held);
    return true;
}

SlowVolume::~SlowVolume() {
    // The end of its input is the script's signal to undo everything.
    script_.closeWriteChannel();
    if (!script_.waitForFinished(120000))
        std::fprintf(stderr, "bench_product: slow_volume.sh has not undone %s within 2 minutes\n", qPrintable(device_));
}

}  // namespace bench
