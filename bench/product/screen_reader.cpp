/*
 * Starts the python3 listener with the accessibility bus's environment and waits for its
 * "listening" line. heard then asks it for counts over its standard input and reads the reply
 * lines from its standard output.
 */
#include "screen_reader.h"

#include <QDeadlineTimer>

#include <stdexcept>

#include "background_process.h"

namespace bench {

namespace {

// The next line the process prints; throws when none comes within 20 s.
QByteArray nextLine(QProcess& process, const char* what) {
    // One deadline for the whole line, so several partial reads cannot stretch the wait past 20 s.
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(int(deadline.remainingTime())))
            throw std::runtime_error(std::string("the screen reader's listener did not ") + what);
    }
    return process.readLine().trimmed();
}

}  // namespace

ScreenReader::ScreenReader(QProcessEnvironment environment) : bus_(std::move(environment)) {
    listener_.setProcessEnvironment(bus_.environment());
    listener_.setStandardErrorFile(QProcess::nullDevice());
    listener_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ACCESSIBLE), QStringLiteral("listen")});
    if (nextLine(listener_, "start") != "listening")
        throw std::runtime_error("the screen reader's listener did not start");
}

ScreenReader::~ScreenReader() {
    listener_.closeWriteChannel();
    endProcess(listener_);
}

int ScreenReader::heard() {
    listener_.write("report\n");
    int events = 0;
    // Each reply line before "end" starts with a count; e.g. "3 focus" adds 3. A line without a
    // space is read whole.
    for (QByteArray line = nextLine(listener_, "report"); line != "end"; line = nextLine(listener_, "report"))
        events += line.left(line.indexOf(' ')).toInt();
    return events;
}

}  // namespace bench
