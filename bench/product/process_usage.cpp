#include "process_usage.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <unistd.h>

#include <stdexcept>

namespace bench {

namespace {

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the measured program has ended");
    return file.readAll();
}

// A memory field of /proc/PID/status ("VmHWM:   1234 kB").
double statusMib(qint64 pid, const QByteArray& field) {
    for (const QByteArray& line : procFile(pid, "status").split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

}  // namespace

double ProcessUsage::cpuSeconds(qint64 pid) {
    const QByteArray stat = procFile(pid, "stat");
    // The fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double ProcessUsage::peakMib(qint64 pid) { return statusMib(pid, "VmHWM:"); }

double ProcessUsage::residentMib(qint64 pid) { return statusMib(pid, "VmRSS:"); }

}  // namespace bench
