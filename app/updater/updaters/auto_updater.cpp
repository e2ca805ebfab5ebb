/*
 * Reacts to each version table by comparing the application's entry with the running version, and
 * ends quietly when the key is absent or the entry is not newer. On Windows it first downloads the
 * installer into memory. It then either starts installing at once or gives the dialog a closure
 * that installs or opens the address. Installing writes the bytes into the temporary folder, runs
 * them with "/verysilent" and ends the process only after exit code 0. Both coroutines catch every
 * failure and only log it, so nothing reaches their callers.
 */
#include "updater/updaters/auto_updater.h"

#include <QDir>
#include <QUrl>
#include <algorithm>

#include "application.h"
#include "toolkit/error.h"
#include "toolkit/error_zone.h"
#include "toolkit/platform.h"
#include "updater/path_store.h"
#include "updater/settings.h"
#include "utils/injector.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/number_text.h"
#include "utils/process_exit.h"
#include "utils/record_file.h"

namespace quenmar {

namespace {

const QString defaultInstallerName = QStringLiteral("qusetup.exe");

toolkit::Platform& platform() { return toolkit::Platform::current(); }

QString currentErrorText() { return toolkit::describeError(std::current_exception()).text; }

// The address names the file that is then run, so only one plain name inside the
// temporary folder is taken from it: no folder, no drive, nothing hidden.
bool isPlainInstallerName(const QString& name) {
    // A bare ".exe" starts with a dot and is refused, while "Setup.EXE" passes because the suffix
    // test ignores case.
    if (name.startsWith(QLatin1Char('.')) || !name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
               c.category() == QChar::Other_Control;
    });
}

// The last segment of the address's path, decoded; the query and fragment do not count.
QString installerFileName(const QUrl& address) {
    // Decoding after taking the last segment means "/dl/my%20setup.exe" gives "my setup.exe". An
    // encoded "%2F" decodes to a slash that the check then refuses, and a path ending in "/" gives
    // an empty name, so both fall back to the default name.
    const QString segment = address.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    return isPlainInstallerName(name) ? name : defaultInstallerName;
}

}  // namespace

AutoUpdater::AutoUpdater(QString versionKey, QString installerAddress)
    : versionKey(std::move(versionKey)), installerAddress(std::move(installerAddress)) {}

QCoro::Task<> AutoUpdater::onRefresh(SoftwareUpdater::Versions versions) {
    const auto found = versions.find(versionKey);
    if (found == versions.end())
        co_return;
    const Application& application = Injector::get<Application>();
    const double latest = found->second;
    // Written as a negation so that an equal, older or NaN version all end here.
    if (!(latest > application.version))
        co_return;
    logUpdaters(QStringLiteral("Found a newer version (%1) than current one (%2)")
                    .arg(versionText(latest), versionText(application.version)));
    try {
        const bool windows = platform().isWindows();
        QByteArray installer;
        // The download comes before the checks below, so a failed fetch lands in the catch and
        // nothing is installed or offered.
        if (windows)
            installer = co_await fetchInstaller();
        // On macOS this test is skipped and the offer always goes on; elsewhere
        // runsAfterInstallation ends the pass quietly.
        if (!platform().isMacOS() && application.runsAfterInstallation())
            co_return;
        const Settings& settings = Injector::get<Settings>();
        if (windows && settings.autoUpdate.value()) {
            toolkit::spawn(_update(installerAddress, installer));
            co_return;
        }
        // Thrown into the catch below, so a page that never set the dialog only produces a log
        // line.
        if (!onShowDialog)
            throw toolkit::Error("No dialog is there to offer the newer version");
        // The offer may be accepted long after this: it keeps what it needs.
        onShowDialog([address = installerAddress, windows, installer] {
            if (windows)
                toolkit::spawn(_update(address, installer));
            else
                platform().openUrl(QUrl(address));
        });
    } catch (...) {
        logUpdaters(QStringLiteral("Error during app update fetch: ") + currentErrorText());
    }
}

QCoro::Task<QByteArray> AutoUpdater::fetchInstaller() const {
    const QUrl address(installerAddress);
    // What comes from here is run: only over a connection whose certificate was checked.
    if (address.scheme() != QLatin1String("https"))
        throw toolkit::Error(QStringLiteral("The installer address is not https: ") + shownAddress(address));
    // The size is bounded by fileLimits, and an empty body is refused because a zero-byte file
    // cannot be run.
    QByteArray installer = co_await fetchDocument(QNetworkRequest(address), fileLimits());
    if (installer.isEmpty())
        throw toolkit::Error(QStringLiteral("The installer at %1 is empty").arg(shownAddress(address)));
    co_return installer;
}

QCoro::Task<> AutoUpdater::_update(QString address, QByteArray bytes) {
    toolkit::WindowsFacilities* windows = platform().windows();
    if (!windows)
        co_return;
    logUpdaters(QStringLiteral("Starting the app update"));
    try {
        const QString folder = PathStore::temp();
        if (folder.isEmpty())
            throw toolkit::Error("There is no temporary folder to save the installer in");
        const QString path = QDir(folder).filePath(installerFileName(QUrl(address)));
        // Written whole under another name, then put in the place of an older file.
        writeRecordFile(path, bytes);
        const QStringList silently{QStringLiteral("/verysilent")};
        // Any exit code other than 0 is thrown, logged in the catch, and the process keeps
        // running.
        const int exitCode = co_await windows->startProgram(path, silently);
        if (exitCode != 0)
            throw toolkit::Error(QStringLiteral("The installer ended with exit code %1").arg(exitCode));
    } catch (...) {
        logUpdaters(QStringLiteral("Error during app update: ") + currentErrorText());
        co_return;
    }
    exitProcess(0);
}

}  // namespace quenmar
