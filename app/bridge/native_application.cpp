/*
 * Forwards each ApplicationInterface call to the runner's exported function through
 * NativeLib::exeLinks. Text goes in as UTF-8, and text the runner returns is copied into a
 * QString.
 */
#include "bridge/native_application.h"

#include "bridge/native_lib.h"
#include "utils/native_loader.h"

namespace quenmar {

QString NativeApplication::arguments() const { return copyNativeText(NativeLib::exeLinks().arguments()); }

int NativeApplication::bringToFront() { return NativeLib::exeLinks().bringToFront(); }

int NativeApplication::minimize() { return NativeLib::exeLinks().minimize(); }

// An absent work folder goes as an empty string and the description is always empty; only an
// answer of 1 counts as success.
bool NativeApplication::createLink(const QString& link, const QString& target, const QString& arguments,
                                   const std::optional<QString>& workDir) {
    // The copies live until the end of the full expression, past the call.
    return NativeLib::exeLinks().createLink(link.toUtf8().constData(), target.toUtf8().constData(),
                                            arguments.toUtf8().constData(),
                                            workDir.value_or(QString()).toUtf8().constData(), "") == 1;
}

}  // namespace quenmar
