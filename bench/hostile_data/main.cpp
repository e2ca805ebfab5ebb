// bench_hostile_data: each reader of outside data against its hostile inputs, with
// the seconds it took, the longest turn of the event loop meanwhile (how long the
// window would go unanswered) and the peak resident memory of the process that ran
// it (the input included). Every turn should stay under 100 ms and every peak under
// 256 MiB.
//   bench_hostile_data [WORD...]     only the readers whose names contain a word
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "hostile_case.h"

namespace {

// The peak resident memory of this process so far (VmHWM), in MiB.
double peakMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
    const qsizetype at = text.indexOf("VmHWM:");
    if (at < 0)
        return -1;
    return text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().split(' ').value(0).toDouble() / 1024.0;
}

// The longest gap between two turns of the loop while it runs: a timer due every
// millisecond notes how late it comes.
class LoopProbe {
public:
    LoopProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
        clock_.start();
        timer_.start();
    }
    // Counts the time since the last turn too: a reader that never lets the loop turn
    // holds it for its whole run.
    double longestMs() {
        note();
        return double(longest_) / 1e6;
    }

private:
    void note() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The readers' log lines go to standard output too, where they would bury the table.
class QuietOutput {
public:
    QuietOutput() : saved_(::dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~QuietOutput() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

bool chosen(const bench::HostileCase& entry, const QStringList& words) {
    return words.isEmpty() || std::any_of(words.begin(), words.end(), [&](const QString& word) {
               return entry.reader.contains(word, Qt::CaseInsensitive);
           });
}

// Runs one case in this process and prints its line.
int runCase(const bench::HostileCase& entry) {
    QTemporaryDir folder;
    entry.plant(folder.path());
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    {
        const QuietOutput quiet;
        LoopProbe probe;
        QCoro::waitFor(entry.read(folder.path()));
        longest = probe.longestMs();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%-24s %-30s %9.3f %12.1f %9.1f\n", qUtf8Printable(entry.reader), qUtf8Printable(entry.input), seconds,
                longest, peakMiB());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::vector<bench::HostileCase> cases = bench::jsonCases();
    QStringList words = application.arguments().mid(1);
    // Each case in a process of its own, so that its peak is its own: the heap of
    // an earlier case stays resident.
    if (words.size() == 2 && words[0] == QLatin1String("--case"))
        return runCase(cases.at(words[1].toULongLong()));

    std::printf("%-24s %-30s %9s %12s %9s\n", "reader", "input", "seconds", "longest ms", "peak MiB");
    std::fflush(stdout);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (!chosen(cases[i], words))
            continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(application.applicationFilePath(), {QStringLiteral("--case"), QString::number(i)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            std::fprintf(stderr, "%s, %s: failed\n", qUtf8Printable(cases[i].reader), qUtf8Printable(cases[i].input));
    }
    return 0;
}
