#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <chrono>

namespace toolkit {

// Long work done in small synchronous steps on the loop: the work asks after each
// step whether this turn of the loop has used up its budget, and if so gives the
// loop a turn before it goes on, so no single turn holds the window for long.
class TurnBudget {
public:
    explicit TurnBudget(std::chrono::milliseconds budget = std::chrono::milliseconds(20));

    bool isSpent() const { return clock_.hasExpired(budget_.count()); }
    // Lets the loop run one turn and starts a fresh budget.
    QCoro::Task<> nextTurn();
    // nextTurn() when the budget is spent; at once otherwise.
    QCoro::Task<> pause();

private:
    std::chrono::milliseconds budget_;
    QElapsedTimer clock_;
};

}  // namespace toolkit
