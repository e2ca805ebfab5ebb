#include <gtest/gtest.h>
#include <httplib.h>

#include <QTcpServer>
#include <atomic>
#include <thread>

#include "support/pump.h"
#include "utils/uri_to_json.h"

using quenmar::ordered_json;

namespace {

// A small HTTP server on loopback, answering from its own thread. It closes
// each connection after one answer, so stopping it never waits for an idle
// keep-alive connection.
class LoopbackServer {
public:
    LoopbackServer() {
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            finished_ = true;
        });
    }
    ~LoopbackServer() {
        // stop() only takes effect once the accept loop runs.
        while (!finished_ && !server_.is_running())
            std::this_thread::yield();
        server_.stop();
        thread_.join();
    }

    void answer(const std::string& path, int status, std::string body, std::string contentType) {
        server_.Get(path, [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, contentType.c_str());
        });
    }

    QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::atomic<bool> finished_ = false;
    std::thread thread_;
};

ordered_json fetch(const QUrl& url) { return testing_support::await(quenmar::UriToJson::toJson(url)); }

TEST(UriToJson, OnlyAJsonObjectComesThrough) {
    LoopbackServer server;
    server.answer("/missing", 404, "<html><body>Not found</body></html>", "text/html");
    server.answer("/list", 200, "[1, 2]", "application/json");
    server.answer("/object", 200, R"({"b": 1, "a": {"c": true}})", "application/json");
    server.answer("/error-object", 500, R"({"error": "busy"})", "application/json");
    server.answer("/broken", 200, R"({"a": )", "application/json");

    EXPECT_EQ(fetch(server.url("/missing")), ordered_json::object());
    EXPECT_EQ(fetch(server.url("/list")), ordered_json::object());
    EXPECT_EQ(fetch(server.url("/broken")), ordered_json::object());
    const ordered_json object = fetch(server.url("/object"));
    EXPECT_EQ(object.dump(), R"({"b":1,"a":{"c":true}})");
    // The status is not looked at.
    EXPECT_EQ(fetch(server.url("/error-object")), ordered_json::parse(R"({"error": "busy"})"));
}

TEST(UriToJson, DecodesByTheDeclaredCharsetElseUtf8) {
    LoopbackServer server;
    server.answer("/utf8", 200, "{\"city\": \"Z\xC3\xBCrich\"}", "application/json");
    server.answer("/latin1", 200, "{\"city\": \"Z\xFCrich\"}", "application/json; charset=ISO-8859-1");
    server.answer("/quoted", 200, "{\"city\": \"Z\xC3\xBCrich\"}", "application/json; charset=\"utf-8\"");
    server.answer("/not-utf8", 200, "{\"city\": \"Z\xFCrich\"}", "application/json");

    for (const char* path : {"/utf8", "/latin1", "/quoted"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetch(server.url(path)).value("city", ""), "Z\xC3\xBCrich");
    }
    EXPECT_EQ(fetch(server.url("/not-utf8")), ordered_json::object());
}

TEST(UriToJson, NoServerGivesAnEmptyObject) {
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const quint16 port = gone.serverPort();
    gone.close();
    EXPECT_EQ(fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/uri_store.json").arg(port))), ordered_json::object());
}

}  // namespace
