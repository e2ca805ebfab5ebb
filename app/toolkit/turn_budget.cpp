/*
 * The clock restarts only after the loop has had its turn, so each budget measures the work of one
 * turn.
 */
#include "toolkit/turn_budget.h"

#include "toolkit/completer.h"

namespace toolkit {

TurnBudget::TurnBudget(std::chrono::milliseconds budget) : budget_(budget) { clock_.start(); }

QCoro::Task<> TurnBudget::nextTurn() {
    co_await toolkit::nextTurn();
    clock_.start();
}

QCoro::Task<> TurnBudget::pause() {
    if (isSpent())
        co_await nextTurn();
}

}  // namespace toolkit
