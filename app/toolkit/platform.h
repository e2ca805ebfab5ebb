#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace toolkit {

enum class OperatingSystem { Linux, MacOS, Windows };

// How a program run to its end finished, and what it printed on standard output.
struct ProgramResult {
    int exitCode = 0;
    QByteArray standardOutput;
};

// The Windows facilities the application's Windows variant needs. Only a simulated
// implementation exists in this build; it lets every Windows branch run here.
class WindowsFacilities {
public:
    virtual ~WindowsFacilities() = default;
    // Path of a known folder given its published identifier, e.g. "{62AB5D82-...}".
    virtual std::optional<QString> knownFolderPath(const QString& folderId) = 0;
    virtual QString temporaryPath() = 0;
    // Runs a program with its arguments (no shell) and waits for it to end; raises an
    // error when it cannot be started or does not end normally.
    virtual ProgramResult runProgram(const QString& program, const QStringList& arguments) = 0;
    // Starts a program with its arguments (no shell) without holding the event loop;
    // completes with its exit code once it has ended. Raises an error when it cannot
    // be started or does not end normally.
    virtual QCoro::Task<int> startProgram(const QString& program, const QStringList& arguments) = 0;
};

// Which OS the code runs as, with the platform services it uses: standard
// folders, opening a URL, the running executable, and the Windows facilities.
class Platform {
public:
    virtual ~Platform() = default;

    static Platform& current();
    // Tests install a simulated platform; passing null restores the real one.
    static void setCurrent(std::shared_ptr<Platform> platform);

    virtual OperatingSystem operatingSystem() const;
    bool isWindows() const { return operatingSystem() == OperatingSystem::Windows; }
    bool isMacOS() const { return operatingSystem() == OperatingSystem::MacOS; }

    // The application-support folder for this application.
    virtual QString applicationSupportPath() const;
    virtual QString temporaryPath() const;
    // The user's runtime folder as the session names it (XDG_RUNTIME_DIR), unchecked;
    // empty when it names none.
    virtual QString runtimePath() const;
    virtual QString executablePath() const;
    virtual bool openUrl(const QUrl& url);

    // Present only when the platform is Windows.
    virtual WindowsFacilities* windows() { return nullptr; }
};

}  // namespace toolkit
