#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>

#include "updater/updaters/software_updater.h"

namespace quenmar {

// Keeps the desktop application itself current. It rides on the software updater's
// version table: when the table names a newer application version, it installs it at
// once (Windows with automatic update on) or offers it through the main page's
// dialog. Installing means running the downloaded installer silently on Windows and
// opening the product page in the browser elsewhere.
class AutoUpdater {
public:
    // Shows the offer of a newer version; the dialog calls accept when the user accepts.
    using ShowDialog = std::function<void(std::function<void()> accept)>;

    AutoUpdater(QString versionKey, QString installerAddress);

    // The application's key in the version table.
    const QString versionKey;
    // On Windows the installer, elsewhere the product page.
    const QString installerAddress;
    // Set by the main page; absent until then.
    ShowDialog onShowDialog;

    // Called with every version table the software updater reads; nobody waits for it.
    QCoro::Task<> onRefresh(SoftwareUpdater::Versions versions);

private:
    QCoro::Task<QByteArray> fetchInstaller() const;
    // Saves the installer, named after its address, in the temporary folder, runs it
    // silently and ends the process once it has succeeded; does nothing off Windows.
    // It goes on by itself, so it holds nothing of the updater.
    static QCoro::Task<> _update(QString address, QByteArray bytes);
};

}  // namespace quenmar
