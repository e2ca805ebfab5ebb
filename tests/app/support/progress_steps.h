/*
 * Subscribes to a progress notifier on construction and appends each present value at each
 * notification, skipping empty ones; the destructor unsubscribes, since the listener captures
 * this.
 */
#pragma once

#include <optional>
#include <vector>

#include "toolkit/value_notifier.h"

namespace testing_support {

// Records every present value that a progress notifier takes while it lives.
class ProgressSteps {
public:
    explicit ProgressSteps(toolkit::ValueNotifier<std::optional<double>>& progress)
        : progress_(progress), listener_(progress.addListener([this] {
              if (progress_.value())
                  values.push_back(*progress_.value());
          })) {}
    ~ProgressSteps() { progress_.removeListener(listener_); }
    ProgressSteps(const ProgressSteps&) = delete;
    ProgressSteps& operator=(const ProgressSteps&) = delete;

    std::vector<double> values;

private:
    toolkit::ValueNotifier<std::optional<double>>& progress_;
    toolkit::Listenable::ListenerId listener_;
};

}  // namespace testing_support
