/*
 * Exercises the simulator's fault injection. A Fault set through sim.state().faults() for a server
 * and path changes how that route answers until it is cleared, or for a single request when made
 * with once(). Most tests use the installer on the download server, first fetching its 40000-byte
 * body whole as the reference. The cases cover status codes, bodies that are not JSON, bodies that
 * are cut short or lack length headers, ignored Ranges, and slowed, stalled or held bodies that
 * releaseStalls lets go. They also cover wildcard paths, HEAD requests, fixed replies and clients
 * that accept compression.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>

#include <nlohmann/json.hpp>

#include "sim/maker_paths.h"
#include "support/simulator_test.h"
#include "time_scale.h"

using quenmar::sim::Fault;
using quenmar::sim::FaultKind;
using quenmar::sim::MakerPaths;
using quenmar::sim::Reply;
using namespace std::chrono_literals;

TEST_F(SimulatorTest, EachFaultModeBehavesAsNamed) {
    const std::string file = url("download", MakerPaths::tavriInstaller);
    const std::string whole = http.get(file).body;
    // 40000 bytes makes the halves below exact: the dropped, short and chunked bodies all stop at
    // 20000 bytes.
    ASSERT_EQ(whole.size(), 40000u);

    struct Case {
        const char* name;
        Fault fault;
        std::vector<std::string> headers;
        std::function<void(const HttpResult&)> check;
    };
    // The three cut bodies differ in what the client sees. The dropped one ends in a transfer
    // error against the full Content-Length. The short one ends cleanly under a Content-Length of
    // 20000. The chunked one ends cleanly with no length at all.
    const Case cases[] = {
        {"status",
         Fault::status(503),
         {},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.status, 503);
             EXPECT_NE(r.body, whole);
         }},
        {"status without body",
         Fault::status(204),
         {},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.status, 204);
             EXPECT_TRUE(r.body.empty());
         }},
        {"not JSON",
         Fault::notJson(),
         {},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_TRUE(nlohmann::json::parse(r.body, nullptr, false).is_discarded());
         }},
        {"dropped mid-body",
         Fault::dropMidBody(),
         {},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
             EXPECT_EQ(r.header("content-length"), "40000");
             EXPECT_EQ(r.body, whole.substr(0, 20000));
         }},
        {"no Content-Length",
         Fault::noContentLength(),
         {},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             EXPECT_FALSE(r.hasHeader("content-length"));
             EXPECT_FALSE(r.hasHeader("transfer-encoding"));
             EXPECT_EQ(r.body, whole);
         }},
        {"short body",
         Fault::shortBody(),
         {},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             EXPECT_EQ(r.header("content-length"), "20000");
             EXPECT_EQ(r.body, whole.substr(0, 20000));
         }},
        {"short chunked body",
         Fault::shortChunked(),
         {},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.code, CURLE_OK);
             EXPECT_FALSE(r.hasHeader("content-length"));
             EXPECT_EQ(r.header("transfer-encoding"), "chunked");
             EXPECT_EQ(r.body, whole.substr(0, 20000));
         }},
        {"Range ignored",
         Fault::ignoreRange(),
         {"Range: bytes=100-199"},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_FALSE(r.hasHeader("content-range"));
             EXPECT_EQ(r.body, whole);
         }},
        {"slow body, ranged",
         Fault::slowBody(1ms, 1000),
         {"Range: bytes=1000-5999"},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.status, 206);
             EXPECT_EQ(r.body, whole.substr(1000, 5000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.state().faults().set("download", std::string(MakerPaths::tavriInstaller), c.fault);
        c.check(http.get(file, c.headers));
        // Clearing restores the route, as the whole body fetched right after shows, so no fault
        // carries into the next case.
        sim.state().faults().clear("download", std::string(MakerPaths::tavriInstaller));
        EXPECT_EQ(http.get(file).body, whole);
    }
}

TEST_F(SimulatorTest, SlowBodyPausesBeforeEachPiece) {
    const std::string file = url("download", MakerPaths::tavriInstaller);
    // Pieces of 8000 bytes over 40000 bytes make five pieces, each sent after a 10 ms pause, so
    // the transfer takes at least 50 ms.
    sim.state().faults().set("download", std::string(MakerPaths::tavriInstaller), Fault::slowBody(10ms, 8000));
    const auto start = std::chrono::steady_clock::now();
    const HttpResult slow = http.get(file);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(slow.body.size(), 40000u);
    EXPECT_GE(elapsed, 5 * 10ms);  // five pieces, each after a pause
}

TEST_F(SimulatorTest, StallAndHoldSendTheRestOnlyOnceReleased) {
    struct Case {
        const char* name;
        std::string server;
        std::string_view path;
        Fault fault;
        std::size_t before;  // the bytes of the body sent before the release
    };
    // stall holds the answer before any body byte is sent; holdAfter(10000) sends 10000 bytes and
    // then holds.
    const Case cases[] = {
        {"stall", "web", MakerPaths::versionTable, Fault::stall(), 0},
        {"hold after", "download", MakerPaths::tavriInstaller, Fault::holdAfter(10000), 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = url(c.server, c.path);
        const std::string whole = http.get(address).body;
        // once() means only the watched request is held, so the second GET below gets the whole
        // body while the first is still waiting.
        sim.state().faults().set(c.server, std::string(c.path), c.fault.once());
        // The log size from before the request lets the poll below notice the held request's
        // entry.
        const auto logged = sim.state().log().of(c.server).size();
        std::atomic<std::size_t> received = 0;
        HttpClient watched{sim.caCertificateFile().string()};
        // onReceived records the bytes received so far, which shows the held answer stops at
        // exactly c.before bytes.
        watched.onReceived = [&](std::size_t bytes) { received = bytes; };
        auto held = std::async(std::launch::async, [&] { return watched.get(address); });
        // Logged before the answer is held.
        ASSERT_TRUE(test_time::pollUntil(
            [&] { return sim.state().log().of(c.server).size() > logged && received >= c.before; }));
        // A whole answer from the same server meanwhile; the held one is still waiting.
        EXPECT_EQ(http.get(address).body, whole);
        // wait_for(0s) only looks; timeout means the held GET has not returned yet.
        EXPECT_EQ(held.wait_for(0s), std::future_status::timeout);
        EXPECT_EQ(received, c.before);
        // Lets the held answer go, which then completes with status 200 and the full body.
        sim.state().releaseStalls();
        const HttpResult answer = held.get();
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, whole);
    }
}

TEST_F(SimulatorTest, FaultsCanApplyOnceOrToEveryPathOfAServer) {
    auto& faults = sim.state().faults();
    // once() applies the 500 to a single request, and the next one gets 200.
    faults.set("cache", std::string(MakerPaths::airportDigest), Fault::status(500).once());
    EXPECT_EQ(http.get(url("cache", MakerPaths::airportDigest)).status, 500);
    EXPECT_EQ(http.get(url("cache", MakerPaths::airportDigest)).status, 200);

    // The path * covers every path of the web server but leaves other servers, such as cache,
    // untouched.
    faults.set("web", "*", Fault::status(404));
    EXPECT_EQ(http.get(url("web", MakerPaths::versionTable)).status, 404);
    EXPECT_EQ(http.get(url("web", MakerPaths::newsFeed)).status, 404);
    EXPECT_EQ(http.get(url("cache", MakerPaths::airportDigest)).status, 200);
    faults.clearAll();
    EXPECT_EQ(http.get(url("web", MakerPaths::newsFeed)).status, 200);
}

// A fault that spares HEAD (the short answers always do) leaves it as it is: it
// announces the file's own length, and a fault for one request is kept for the GET after it.
TEST_F(SimulatorTest, FaultsThatSpareHeadApplyToTheGetAfterIt) {
    const std::string file = url("download", MakerPaths::tavriInstaller);
    for (const Fault& fault : {Fault::shortBody(), Fault::shortChunked(), Fault::status(500).sparingHead()}) {
        sim.state().faults().set("download", std::string(MakerPaths::tavriInstaller), fault.once());
        const HttpResult head = http.head(file);
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.header("content-length"), "40000");
        // The GET after the HEAD takes the one-time fault, and the GET after that is whole again.
        EXPECT_NE(http.get(file).body.size(), 40000u);
        EXPECT_EQ(http.get(file).body.size(), 40000u);
    }
}

TEST_F(SimulatorTest, FixedReplyReplacesARoute) {
    // A fixed reply replaces the route's normal answer until clearReply restores it.
    sim.state().setReply("cache", std::string(MakerPaths::airportDigest),
                         Reply::text("0123456789ABCDEF0123456789ABCDEF\n"));
    EXPECT_EQ(http.get(url("cache", MakerPaths::airportDigest)).body, "0123456789ABCDEF0123456789ABCDEF\n");
    sim.state().clearReply("cache", std::string(MakerPaths::airportDigest));
    EXPECT_NE(http.get(url("cache", MakerPaths::airportDigest)).body, "0123456789ABCDEF0123456789ABCDEF\n");
}

TEST_F(SimulatorTest, FaultModesKeepTheBodyOfClientsThatAcceptCompression) {
    const std::string table = url("web", MakerPaths::versionTable);
    const std::string plain = http.get(table).body;
    const std::vector<std::string> gzip = {"Accept-Encoding: gzip, deflate"};
    // Even for a client that accepts gzip or deflate, these faults must send the body without
    // Content-Encoding, whole or cut.
    for (const Fault& fault : {Fault::noContentLength(), Fault::slowBody(1ms, 64), Fault::dropMidBody()}) {
        sim.state().faults().set("web", std::string(MakerPaths::versionTable), fault);
        const HttpResult answer = http.get(table, gzip);
        EXPECT_FALSE(answer.hasHeader("content-encoding"));
        // The drop cuts at half the plain table by integer division, so a 1001-byte table would
        // give 500 bytes.
        EXPECT_EQ(answer.body, fault.kind == FaultKind::DropMidBody ? plain.substr(0, plain.size() / 2) : plain);
    }
}
