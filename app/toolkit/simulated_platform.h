#pragma once

#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>

#include "toolkit/completer.h"
#include "toolkit/error.h"
#include "toolkit/platform.h"

namespace toolkit {

// Windows facilities played by a test: known folders from a table, programs that
// the test plays by name, and every program run or started recorded.
class SimulatedWindows : public WindowsFacilities {
public:
    using Program = std::function<ProgramResult(const QStringList& arguments)>;

    // A started program that runs until the test ends it: with an exit code, or
    // with none for a program that could not start or did not end normally.
    struct StartedProgram {
        QString program;
        QStringList arguments;
        Completer<std::optional<int>> end;
    };

    QMap<QString, QString> knownFolders;
    QString temp;
    QMap<QString, Program> programs;
    QList<QStringList> runs;  // each: the program, then its arguments
    QList<std::shared_ptr<StartedProgram>> started;

    std::optional<QString> knownFolderPath(const QString& folderId) override {
        const auto found = knownFolders.constFind(folderId);
        if (found == knownFolders.cend())
            return std::nullopt;
        return *found;
    }
    QString temporaryPath() override { return temp; }
    ProgramResult runProgram(const QString& program, const QStringList& arguments) override {
        runs.append(QStringList{program} + arguments);
        const auto found = programs.constFind(program);
        if (found == programs.cend())
            throw Error(QStringLiteral("Program not found: ") + program);
        return (*found)(arguments);
    }
    QCoro::Task<int> startProgram(const QString& program, const QStringList& arguments) override {
        auto start = std::make_shared<StartedProgram>();
        start->program = program;
        start->arguments = arguments;
        started.append(start);
        const std::optional<int> exitCode = co_await start->end;
        if (!exitCode)
            throw Error(QStringLiteral("The program did not run to its end: ") + program);
        co_return *exitCode;
    }
};

// A platform a test configures: which OS it runs as, its folders, and the URLs
// it was asked to open.
class SimulatedPlatform : public Platform {
public:
    explicit SimulatedPlatform(OperatingSystem os) : os_(os) {}

    OperatingSystem operatingSystem() const override { return os_; }
    QString applicationSupportPath() const override { return supportPath; }
    QString temporaryPath() const override { return tempPath; }
    QString runtimePath() const override { return runtimeDir; }
    QString executablePath() const override { return exePath; }
    bool openUrl(const QUrl& url) override {
        openedUrls.append(url);
        return true;
    }
    WindowsFacilities* windows() override { return os_ == OperatingSystem::Windows ? &windowsFacilities : nullptr; }

    QString supportPath;
    QString tempPath;
    QString runtimeDir;
    QString exePath;
    QList<QUrl> openedUrls;
    SimulatedWindows windowsFacilities;

private:
    OperatingSystem os_;
};

}  // namespace toolkit
