#pragma once

#include <QMap>
#include <QStringList>
#include <functional>

#include "toolkit/error.h"
#include "toolkit/platform.h"

namespace toolkit {

// Windows facilities played by a test: known folders from a table, programs that
// the test plays by name, and every program run recorded.
class SimulatedWindows : public WindowsFacilities {
public:
    using Program = std::function<ProgramResult(const QStringList& arguments)>;

    QMap<QString, QString> knownFolders;
    QString temp;
    QMap<QString, Program> programs;
    QList<QStringList> runs;  // each: the program, then its arguments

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
};

// A platform a test configures: which OS it runs as, its folders, and the URLs
// it was asked to open.
class SimulatedPlatform : public Platform {
public:
    explicit SimulatedPlatform(OperatingSystem os) : os_(os) {}

    OperatingSystem operatingSystem() const override { return os_; }
    QString applicationSupportPath() const override { return supportPath; }
    QString temporaryPath() const override { return tempPath; }
    QString executablePath() const override { return exePath; }
    bool openUrl(const QUrl& url) override {
        openedUrls.append(url);
        return true;
    }
    WindowsFacilities* windows() override { return os_ == OperatingSystem::Windows ? &windowsFacilities : nullptr; }

    QString supportPath;
    QString tempPath;
    QString exePath;
    QList<QUrl> openedUrls;
    SimulatedWindows windowsFacilities;

private:
    OperatingSystem os_;
};

}  // namespace toolkit
