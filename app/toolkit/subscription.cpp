#include "toolkit/subscription.h"

namespace toolkit {

QCoro::Task<> Subscription::cancel() {
    cancelled_ = true;
    co_await closed_;
}

}  // namespace toolkit
