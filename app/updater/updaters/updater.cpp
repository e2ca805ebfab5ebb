#include "updater/updaters/updater.h"

#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "utils/log.h"

namespace quenmar {

namespace {
constexpr toolkit::Duration kRefreshInterval = std::chrono::minutes(10);
}

Updater::Updater()
    : refreshTimer_(toolkit::Scheduler::instance().periodic(kRefreshInterval, [this] { toolkit::spawn(periodicRefresh()); })) {}

QCoro::Task<> Updater::periodicRefresh() {
    std::exception_ptr failure;
    try {
        co_await refresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        log().emoji(marker::updaters, QStringLiteral("Failed refreshing %1 (%2)").arg(tag(), toolkit::describeError(failure).text));
}

}  // namespace quenmar
