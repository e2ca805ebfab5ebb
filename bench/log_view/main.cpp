// bench_log_view: for logs of 1 to 32 MiB, the seconds until the log viewer is
// drawn on screen (the longest the window is held), until it holds the whole
// text, and for a jump to its end. Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

#include "updater/ui/widgets/log_view.h"

namespace {

QString logOf(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 128);
    for (int line = 0; text.size() < bytes; ++line)
        text += QStringLiteral(
                    "2021-03-07T09:30:00.000: \U0001F504 Copying airspace file %1 of the Alps to the "
                    "device, a line as long as most\n")
                    .arg(line);
    return text;
}

double drawn(QWidget& widget) {
    QElapsedTimer timer;
    timer.start();
    widget.grab();
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    std::printf("%-8s %-10s %-10s %-12s %-12s %-10s\n", "MiB", "open_s", "draw_s", "longest_s", "complete_s",
                "to_end_s");
    for (const int mebibytes : {1, 4, 8, 32}) {
        const QString text = logOf(qsizetype(mebibytes) * 1024 * 1024);
        QElapsedTimer timer;
        timer.start();
        quenmar::LogView view(text, QSize(900, 560));
        view.resize(view.sizeHint());
        view.show();
        const double open = timer.nsecsElapsed() / 1e9;
        const double draw = drawn(view);
        double longest = open + draw;
        QElapsedTimer turn;
        while (!view.isComplete()) {
            turn.start();
            QApplication::processEvents();
            longest = std::max(longest, turn.nsecsElapsed() / 1e9);
        }
        const double complete = timer.nsecsElapsed() / 1e9;
        timer.restart();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        const double toEnd = timer.nsecsElapsed() / 1e9 + drawn(view);
        std::printf("%-8d %-10.3f %-10.3f %-12.3f %-12.3f %-10.3f\n", mebibytes, open, draw, longest, complete, toEnd);
    }
    return 0;
}
