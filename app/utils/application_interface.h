#pragma once

#include <QString>
#include <optional>

namespace quenmar {

// What the application asks of the program that hosts it (the runner).
class ApplicationInterface {
public:
    virtual ~ApplicationInterface() = default;

    // The command line the program was started with, as one text.
    virtual QString arguments() const = 0;
    virtual int bringToFront() = 0;
    // 1 when the main window was asked to minimise, 0 when there is none.
    virtual int minimize() = 0;
    // Creates a shortcut at link that starts target with arguments.
    virtual bool createLink(const QString& link, const QString& target, const QString& arguments,
                            const std::optional<QString>& workDir = std::nullopt) = 0;
};

}  // namespace quenmar
