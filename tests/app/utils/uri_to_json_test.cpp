/*
 * Serves fixed answers from a loopback HTTP server and fetches them with UriToJson::toJson. Only a
 * body that decodes to a JSON object comes through, with its key order kept. A non-object body,
 * unparsable JSON, undecodable text, a refused connection or a silent server each give an empty
 * object instead of an error. The status code does not decide the outcome either way.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QTcpServer>

#include "support/loopback_server.h"
#include "support/pump.h"
#include "utils/uri_to_json.h"

using quenmar::ordered_json;

namespace {

using testing_support::LoopbackServer;

// Answers every request for path with a fixed status, body and content type.
void answer(LoopbackServer& server, const std::string& path, int status, std::string body, std::string contentType) {
    // The handler captures status, body and type by value because it runs after this function has
    // returned.
    server.get(path, [=](const LoopbackServer::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, contentType.c_str());
    });
}

QUrl url(const LoopbackServer& server, const char* path) { return QUrl(server.url(path)); }

// Waits on the future that toJson returns. In every case below a failure arrives as an empty
// object, so the tests never catch an exception.
ordered_json fetch(const QUrl& url) { return testing_support::await(quenmar::UriToJson::toJson(url)); }

TEST(UriToJson, OnlyAJsonObjectComesThrough) {
    LoopbackServer server;
    answer(server, "/missing", 404, "<html><body>Not found</body></html>", "text/html");
    answer(server, "/list", 200, "[1, 2]", "application/json");
    answer(server, "/object", 200, R"({"b": 1, "a": {"c": true}})", "application/json");
    answer(server, "/error-object", 500, R"({"error": "busy"})", "application/json");
    answer(server, "/broken", 200, R"({"a": )", "application/json");
    server.start();

    // This 404 fails because its HTML body is not JSON.
    EXPECT_EQ(fetch(url(server, "/missing")), ordered_json::object());
    // The array is valid JSON but is not an object, so it is refused.
    EXPECT_EQ(fetch(url(server, "/list")), ordered_json::object());
    EXPECT_EQ(fetch(url(server, "/broken")), ordered_json::object());
    const ordered_json object = fetch(url(server, "/object"));
    // The dump keeps "b" before "a", which shows that ordered_json keeps the server's key order.
    EXPECT_EQ(object.dump(), R"({"b":1,"a":{"c":true}})");
    // The status is not looked at.
    EXPECT_EQ(fetch(url(server, "/error-object")), ordered_json::parse(R"({"error": "busy"})"));
}

TEST(UriToJson, DecodesByTheDeclaredCharsetElseUtf8) {
    LoopbackServer server;
    answer(server, "/utf8", 200, "{\"city\": \"Z\xC3\xBCrich\"}", "application/json");
    // The same text in a single-byte charset; the declared charset must turn it into the same
    // UTF-8 string as /utf8.
    answer(server, "/latin1", 200, "{\"city\": \"Z\xFCrich\"}", "application/json; charset=ISO-8859-1");
    // A quoted charset value is accepted.
    answer(server, "/quoted", 200, "{\"city\": \"Z\xC3\xBCrich\"}", "application/json; charset=\"utf-8\"");
    answer(server, "/not-utf8", 200, "{\"city\": \"Z\xFCrich\"}", "application/json");
    server.start();

    for (const char* path : {"/utf8", "/latin1", "/quoted"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetch(url(server, path)).value("city", ""), "Z\xC3\xBCrich");
    }
    // With no charset declared the body is read as UTF-8, and these bytes are not valid UTF-8, so
    // the result is empty.
    EXPECT_EQ(fetch(url(server, "/not-utf8")), ordered_json::object());
}

TEST(UriToJson, NoServerGivesAnEmptyObject) {
    // Listening and then closing gives a port that was just free and now has no listener.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    const quint16 port = gone.serverPort();
    gone.close();
    EXPECT_EQ(fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/uri_store.json").arg(port))), ordered_json::object());
}

TEST(UriToJson, ServerThatNeverAnswersGivesAnEmptyObject) {
    QTcpServer silent;  // accepts the connection, never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/uri_store.json").arg(silent.serverPort()));
    // A 200 ms stall limit with no total or size cap ends the wait quickly, and the result is
    // still an empty object rather than an exception.
    const quenmar::TransferLimits tight{std::chrono::milliseconds(200), std::nullopt, std::nullopt};
    EXPECT_EQ(testing_support::await(quenmar::UriToJson::toJson(address, tight)), ordered_json::object());
}

}  // namespace
