/*
 * Starts a program with posix_spawnp and waits for it, folding its exit into one int.
 */
#include "usb/child_process.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace updater {
namespace {

// A child killed by a signal reports 128 plus the signal number, as shells do; SIGKILL (9) gives
// 137.
constexpr int kSignalledBase = 128;

// Owns the spawn file actions that open /dev/null on descriptors 0 to 2 in the child; copying is
// deleted so they are destroyed only once.
class SpawnActions {
public:
    SpawnActions() {
        posix_spawn_file_actions_init(&actions_);
        for (int fd = 0; fd <= 2; ++fd) {
            posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

std::optional<int> RunProgram(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return std::nullopt;
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawnp needs argv to end with a null pointer; argv[0] is also the name searched on
    // PATH.
    argv.push_back(nullptr);
    // posix_spawnp is fork and exec made safe for a process that runs other threads.
    const SpawnActions actions;
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], actions.Get(), nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    // Retries when a signal interrupts the wait; any other error gives up with absent.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalledBase + WTERMSIG(status);
}

}  // namespace updater
