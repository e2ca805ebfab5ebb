/*
 * Serves in-memory files over loopback HTTP with cpp-httplib, listening on its own thread from
 * construction on. Tests register contents and faults per path. The GET handler, which httplib
 * also uses for HEAD, records each request and answers from a copy of the file taken under the
 * mutex.
 */
#include "support/file_server.h"

#include <httplib.h>

#include "utils/network.h"

#include <regex>

namespace testing_support {

FileServer::FileServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        // Recorded before the lookup, so requests for unknown paths appear too.
        requests_.push_back({request.method, request.path, request.get_header_value("Range")});
        const auto found = files_.find(request.path);
        if (found == files_.end()) {
            response.status = 404;
            return;
        }
        const Fault fault = found->second.fault;
        // Copied into a shared pointer because the providers run after the lock is released and
        // must not touch files_.
        const auto content = std::make_shared<const QByteArray>(found->second.content);
        if (fault == Fault::holdHeaders && request.method == "GET")
            released_.wait(lock, [this] { return open_; });
        lock.unlock();
        const char* type = "application/octet-stream";
        const auto size = static_cast<size_t>(content->size());
        if (fault == Fault::ignoreRange) {
            // With no length the reply is chunked. After the single write, offset reaches size,
            // and the next call ends the stream.
            response.set_chunked_content_provider(type, [content, size](size_t offset, httplib::DataSink& sink) {
                if (offset < size)
                    sink.write(content->constData() + offset, size - offset);
                else
                    sink.done();
                return true;
            });
            return;
        }
        // Ranges are applied here (clamping a last position past the end);
        // httplib would cut the body a second time.
        const_cast<httplib::Request&>(request).ranges.clear();
        size_t first = 0;
        // The last byte is inclusive. With size 0 it stays 0, and length below is forced to 0.
        size_t last = size == 0 ? 0 : size - 1;
        static const std::regex rangePattern(R"(bytes=(\d+)-(\d*))");
        std::smatch range;
        const std::string rangeText = request.get_header_value("Range");
        if (std::regex_match(rangeText, range, rangePattern)) {
            first = std::stoull(range[1]);
            if (range[2].length() > 0)
                last = std::min<size_t>(last, std::stoull(range[2]));
            if (first >= size) {
                response.status = 416;
                response.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                     std::to_string(size));
        }
        const size_t length = size == 0 ? 0 : last - first + 1;
        response.set_content_provider(
            length, type, [content, fault, first, length](size_t offset, size_t count, httplib::DataSink& sink) {
                // Returns false at the first call starting at or past half the length. With writes
                // capped at 16384, a 40000-byte body drops after 32768 bytes, while a body under
                // 16384 bytes goes out whole in one write.
                if (fault == Fault::dropMidBody && offset >= length / 2)
                    return false;
                sink.write(content->constData() + first + offset, std::min<size_t>(count, 16384));
                return true;
            });
    });
    // Binding before the thread starts makes port_ known when the constructor returns, so url()
    // works at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FileServer::~FileServer() {
    // Idle keep-alive connections would hold the server's threads for seconds.
    quenmar::network().clearConnectionCache();
    // Frees any handler held by holdHeaders so the listening thread can be joined.
    release();
    server_->stop();
    thread_.join();
}

void FileServer::serve(const std::string& path, QByteArray content) {
    std::lock_guard lock(mutex_);
    // A fault set earlier for the path stays in place.
    files_[path].content = std::move(content);
}

void FileServer::setFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    files_[path].fault = fault;
}

void FileServer::release() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    released_.notify_all();
}

QUrl FileServer::url(const std::string& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromStdString(path)));
}

std::vector<FileServer::Request> FileServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FileServer::ranges() const {
    std::vector<std::string> result;
    // Works on the copy from requests(), so the lock is not held while filtering.
    for (const auto& request : requests())
        if (request.method == "GET")
            result.push_back(request.range);
    return result;
}

}  // namespace testing_support
