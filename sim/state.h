#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/cloud_state.h"
#include "sim/credentials.h"
#include "sim/fault_book.h"
#include "sim/file_store.h"
#include "sim/mail_box.h"
#include "sim/maker_content.h"
#include "sim/reply.h"
#include "sim/request_log.h"

namespace quenmar::sim {

// The simulated world that every server reads and that tests seed and observe:
// the maker's content, the shared credentials, fault modes, fixed replies, the
// request log, the device status reports and the mail. Thread-safe.
class State {
public:
    // Generated files are written into filesFolder when first served.
    State(MakerContent content, Credentials credentials, std::filesystem::path filesFolder);

    // A snapshot; servers take one per request.
    std::shared_ptr<const MakerContent> content() const;
    void updateContent(const std::function<void(MakerContent&)>& change);

    const Credentials& credentials() const { return credentials_; }
    FaultBook& faults() { return faults_; }
    RequestLog& log() { return log_; }
    // The bytes of published files.
    FileStore& files() { return files_; }
    // The cloud service's accounts, devices, content, tokens and uploads.
    CloudState& cloud() { return cloud_; }
    // What the SMTP server received and stored, and its fault mode.
    MailBox& mail() { return mail_; }

    // A reply given to every request for this path instead of the server's own.
    void setReply(const std::string& server, const std::string& path, Reply reply);
    void clearReply(const std::string& server, const std::string& path);
    std::optional<Reply> fixedReply(const std::string& server, const std::string& path) const;

    // Base address of each running server, by name ("download", "cache", ...).
    void setUrl(const std::string& server, const std::string& url);
    std::string url(const std::string& server) const;

    void addStatusReport(nlohmann::ordered_json report);
    std::vector<nlohmann::ordered_json> statusReports() const;

    // Slow answers wait here, so that stopping the servers does not wait for them.
    // Returns false once the simulator is stopping.
    bool pause(std::chrono::milliseconds duration);
    void stopping();
    // Stalled answers wait here until a release that comes after the generation
    // they took (true), or until the simulator stops or the client is gone (false).
    // A held answer whose client has gone must free its server thread: the pool is
    // small, and a test that cancels held downloads would otherwise starve it.
    std::uint64_t stallGeneration() const;
    bool holdStalled(std::uint64_t generation, const std::function<bool()>& clientWaits = {});
    void releaseStalls();
    // How many answers wait in holdStalled now.
    std::size_t stalled() const;

private:
    const Credentials credentials_;
    FaultBook faults_;
    RequestLog log_;
    FileStore files_;
    CloudState cloud_;
    MailBox mail_;

    mutable std::mutex mutex_;
    std::shared_ptr<const MakerContent> content_;
    std::map<std::pair<std::string, std::string>, Reply> replies_;
    std::map<std::string, std::string> urls_;
    std::vector<nlohmann::ordered_json> statusReports_;
    bool stopping_ = false;
    std::uint64_t releases_ = 0;
    std::size_t stalled_ = 0;
    std::condition_variable stopped_;
};

}  // namespace quenmar::sim
