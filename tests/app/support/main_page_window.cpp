/*
 * Builds the updater's real start-up and main page inside a simulated machine for end-to-end
 * tests. The constructor installs a simulated Linux platform whose support folder and executable
 * lie in a temporary staging folder, resets the injector and the native detector, and points the
 * volume watcher at a second temporary folder; start() then runs dependency injection and shows
 * the page. plug() builds volumes from the simulator's content and moves them in, and waitFor()
 * and settle() drive the loop between steps. The destructor tears down in reverse order and waits
 * for spawned tasks to end.
 */
#include "support/main_page_window.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>

#include "bridge/native_usb_detector.h"
#include "main.h"
#include "support/known_folders.h"
#include "support/services.h"
#include "support/widget_host.h"
#include "updater/log_manager.h"
#include "updater/rss_manager.h"
#include "updater/ui/pages/main_body.h"
#include "updater/ui/pages/main_page.h"
#include "updater/ui/pages/main_page_state.h"
#include "utils/injector.h"

#include <gtest/gtest.h>

namespace testing_support {

quenmar::sim::VolumeOptions volume(const char* model, int serial) {
    quenmar::sim::VolumeOptions options;
    options.model = model;
    options.serial = serial;
    return options;
}

MainPageWindow::MainPageWindow(SimulatedServers& servers, QSize size)
    : servers_(servers), platform_(std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux)) {
    const QDir folder(staging_.path());
    platform_->supportPath = folder.filePath(QStringLiteral("support"));
    platform_->exePath = folder.filePath(QStringLiteral("quenmar-updater"));
    QFile exe(platform_->exePath);
    // The executable exists as an empty file with a fixed modification time, so whatever reads its
    // date sees the same value in every run.
    if (exe.open(QIODevice::WriteOnly))
        exe.setFileTime(QDateTime(QDate(2021, 3, 7), QTime(9, 30)), QFileDevice::FileModificationTime);
    toolkit::Platform::setCurrent(platform_);
    quenmar::Injector::reset();
    // The start-up's watcher is made anew on this folder.
    qputenv("QUENMAR_VOLUMES_DIR", volumes_.path().toUtf8());
    quenmar::NativeUsbDetector::reset();

    window_.setWindowTitle(QStringLiteral("Quenmar Updater"));
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
    window_.resize(size);
}

MainPageWindow::~MainPageWindow() {
    networkQuiet();
    // The page goes before the services it uses are released.
    delete page_;
    releaseServices();
    // The page's work ends before the process may: an analysis waiting for a sign-in ends
    // at its next look, now that the cloud client is gone.
    EXPECT_TRUE(spawned_.settle());
    qunsetenv("QUENMAR_VOLUMES_DIR");
    toolkit::Platform::setCurrent(nullptr);
}

void MainPageWindow::start() {
    await(quenmar::runDependencyInjection());
    page_ = new quenmar::MainPage();
    window_.layout()->addWidget(page_);
    window_.show();
    const auto& log = quenmar::Injector::get<quenmar::LogManager>();
    const auto& news = quenmar::Injector::get<quenmar::RssManager>();
    // The first identification pass and the news refresh both report in the log; a failed refresh
    // also counts as done, so the wait does not depend on the feed being served.
    EXPECT_TRUE(waitFor([&] {
        const QString text = log.content();
        return text.contains(QStringLiteral("📱 Found ")) &&
               (news.feed || text.contains(QStringLiteral("📰 Failed refreshing Rss Manager")));
    }));
    settle();
}

void MainPageWindow::runAs(toolkit::OperatingSystem os) {
    auto machine = std::make_shared<toolkit::SimulatedPlatform>(os);
    // Same support and executable paths, so files written before the switch are still found.
    machine->supportPath = platform_->supportPath;
    machine->exePath = platform_->exePath;
    const QDir folder(staging_.path());
    machine->windowsFacilities.knownFolders[programDataFolderId] = machine->supportPath;
    machine->windowsFacilities.knownFolders[startupFolderId] = folder.filePath(QStringLiteral("startup"));
    machine->windowsFacilities.temp = folder.filePath(QStringLiteral("temp"));
    // Only the startup folder is created here; the support folder keeps whatever the program made
    // there.
    QDir().mkpath(machine->windowsFacilities.knownFolders[startupFolderId]);
    platform_ = machine;
    toolkit::Platform::setCurrent(machine);
}

quenmar::MainPageState& MainPageWindow::state() const { return page_->state(); }

quenmar::MainBody& MainPageWindow::mainBody() const { return dynamic_cast<quenmar::MainBody&>(*state().shownBody()); }

QString MainPageWindow::plug(quenmar::sim::VolumeOptions options) {
    // A per-window counter keeps names unique: plugging model "X" twice gives "X-1", then "X-2".
    const QString name = QStringLiteral("%1-%2").arg(QString::fromStdString(options.model)).arg(++plugged_);
    const QString made = QDir(staging_.path()).filePath(name);
    quenmar::sim::VolumeMaker(*servers_.state().content()).make(options, made.toStdString());
    const QString mounted = QDir(volumes_.path()).filePath(name);
    // Built in staging and renamed into the watched folder, so the watcher sees the volume
    // complete rather than half-written.
    EXPECT_TRUE(QDir().rename(made, mounted));
    return mounted;
}

bool MainPageWindow::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return pumpUntil(condition, {.timeout = timeout});
}

void MainPageWindow::settle() {
    // A rebuild waits for the window's next frame.
    if (page_) {
        EXPECT_TRUE(pumpUntil([&] { return !state().isRebuildPending(); }));
    }
    // Three rounds let events posted by the handlers of the previous round run too.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    if (window_.layout())
        window_.layout()->activate();
}

QImage MainPageWindow::image() {
    settle();
    return grabWindow(window_);
}

QString MainPageWindow::saveScreenshot(const QString& suffix) {
    settle();
    return saveScreenshotOf(window_, suffix);
}

}  // namespace testing_support
