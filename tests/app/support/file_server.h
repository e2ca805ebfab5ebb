#pragma once

#include <QByteArray>
#include <QUrl>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testing_support {

// Plain-HTTP file server on loopback, on a thread of its own: HEAD, byte ranges
// (206, 416 past the end) and the faults a download must survive.
class FileServer {
public:
    enum class Fault {
        none,
        dropMidBody,      // announce the length, send half of the body, close
        ignoreRange,      // answer 200 with the whole file, without a length
        holdHeaders,      // a GET waits for release() before answering
    };
    struct Request {
        std::string method;
        std::string path;
        std::string range;
    };

    FileServer();
    ~FileServer();

    void serve(const std::string& path, QByteArray content);
    void setFault(const std::string& path, Fault fault);
    void release();
    QUrl url(const std::string& path) const;
    std::vector<Request> requests() const;
    // The Range headers of the GETs received so far, in order.
    std::vector<std::string> ranges() const;

private:
    struct File {
        QByteArray content;
        Fault fault = Fault::none;
    };

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    std::map<std::string, File> files_;
    std::vector<Request> requests_;
};

}  // namespace testing_support
