#pragma once

#include "utils/application_interface.h"

namespace quenmar {

// The runner's exported functions, found in the running process.
class NativeApplication : public ApplicationInterface {
public:
    QString arguments() const override;
    int bringToFront() override;
    int minimize() override;
    bool createLink(const QString& link, const QString& target, const QString& arguments,
                    const std::optional<QString>& workDir = std::nullopt) override;
};

}  // namespace quenmar
