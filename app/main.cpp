#include "main.h"

#include "toolkit/engine.h"
#include "toolkit/error_zone.h"
#include "updater/ui/updater_widget.h"
#include "utils/log.h"

namespace quenmar {

namespace {

void onCrash(const QString& error, const QString& stack) {
    log().emoji(marker::crash, QStringLiteral("Crash: ") + error + QStringLiteral(", stack: ") + stack);
}

QCoro::Task<> startUp() {
    co_await runDependencyInjection();
    toolkit::Engine::instance().show(new UpdaterWidget());
}

}  // namespace

QCoro::Task<> runDependencyInjection() { co_return; }

void main() {
    toolkit::setErrorHandler(onCrash);
    toolkit::spawn(startUp());
}

}  // namespace quenmar
