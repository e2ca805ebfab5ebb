/*
 * State guards its own fields with one mutex_ and uses the condition variable stopped_ for every
 * wait. pause() and holdStalled() sleep on it, while releaseStalls() and stopping() change a field
 * under the lock and then notify all waiters. Content is copy-on-write: readers get a shared_ptr
 * snapshot, and updateContent() swaps in a changed copy, so a snapshot already handed out never
 * changes. The sub-objects, such as the fault book and the mailbox, are returned by reference
 * without taking this lock.
 */
#include "sim/state.h"

namespace quenmar::sim {

State::State(MakerContent content, Credentials credentials, std::filesystem::path filesFolder)
    : credentials_(std::move(credentials)),
      files_(std::move(filesFolder)),
      content_(std::make_shared<const MakerContent>(std::move(content))) {}

std::shared_ptr<const MakerContent> State::content() const {
    std::lock_guard lock(mutex_);
    return content_;
}

void State::updateContent(const std::function<void(MakerContent&)>& change) {
    std::lock_guard lock(mutex_);
    // The copy and the change run under the lock, so concurrent updates apply one after another
    // and none is lost. For the same reason, change must not call State methods that take mutex_,
    // since a std::mutex is not recursive.
    auto next = std::make_shared<MakerContent>(*content_);
    change(*next);
    content_ = std::move(next);
}

void State::setReply(const std::string& server, const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[{server, path}] = std::move(reply);
}

void State::clearReply(const std::string& server, const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_.erase({server, path});
}

std::optional<Reply> State::fixedReply(const std::string& server, const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = replies_.find({server, path});
    if (found == replies_.end())
        return std::nullopt;
    return found->second;
}

void State::setUrl(const std::string& server, const std::string& url) {
    std::lock_guard lock(mutex_);
    urls_[server] = url;
}

std::string State::url(const std::string& server) const {
    std::lock_guard lock(mutex_);
    const auto found = urls_.find(server);
    return found == urls_.end() ? std::string() : found->second;
}

void State::addStatusReport(nlohmann::ordered_json report) {
    std::lock_guard lock(mutex_);
    statusReports_.push_back(std::move(report));
}

std::vector<nlohmann::ordered_json> State::statusReports() const {
    std::lock_guard lock(mutex_);
    return statusReports_;
}

bool State::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns true once stopping_ is set, so pause() gives false on stop
    // and true after the full duration.
    return !stopped_.wait_for(lock, duration, [this] { return stopping_; });
}

std::uint64_t State::stallGeneration() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

bool State::holdStalled(std::uint64_t generation, const std::function<bool()>& clientWaits) {
    std::unique_lock lock(mutex_);
    ++stalled_;
    // Counted under the lock, which every way out of the wait holds.
    struct Leave {
        std::size_t& count;
        ~Leave() { --count; }
    } leave{stalled_};
    // Any increment of releases_ after the caller read stallGeneration() ends the wait, so a
    // release that comes between that read and this call is not missed.
    const auto ended = [&] { return stopping_ || releases_ != generation; };
    if (!clientWaits) {
        stopped_.wait(lock, ended);
        return !stopping_;
    }
    // A closed connection sends no event to wait for: look again every so often.
    while (!stopped_.wait_for(lock, std::chrono::milliseconds(100), ended)) {
        // clientWaits runs without the lock, so it may take time or call other State methods.
        lock.unlock();
        const bool waits = clientWaits();
        lock.lock();
        if (!waits)
            return false;
    }
    return !stopping_;
}

std::size_t State::stalled() const {
    std::lock_guard lock(mutex_);
    return stalled_;
}

void State::releaseStalls() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    stopped_.notify_all();
}

void State::stopping() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}

}  // namespace quenmar::sim
