#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "utils/application_interface.h"

namespace testing_support {

// The runner's side played by a test: a fixed argument text, and every window
// request and link recorded in order.
class RecordingApplication : public quenmar::ApplicationInterface {
public:
    explicit RecordingApplication(QString arguments = {}) : arguments_(std::move(arguments)) {}

    QString arguments() const override { return arguments_; }
    int bringToFront() override {
        calls.append(QStringLiteral("bringToFront"));
        return 1;
    }
    int minimize() override {
        calls.append(QStringLiteral("minimize"));
        if (onMinimize)
            onMinimize();
        return 1;
    }
    bool createLink(const QString& link, const QString& target, const QString& arguments,
                    const std::optional<QString>& workDir) override {
        links.append(QStringList{link, target, arguments, workDir.value_or(QString())});
        return true;
    }

    QStringList calls;
    QList<QStringList> links;
    std::function<void()> onMinimize;

private:
    QString arguments_;
};

}  // namespace testing_support
