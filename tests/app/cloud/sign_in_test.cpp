/*
 * Exercises the cloud sign-in and pairing against simulated servers. Each test sets replies or
 * faults on the simulated account service, drives Cloud::login, attemptLogin, isLoggedIn or pair,
 * and then checks the returned account, the captured log lines and the requests the simulated
 * cloud recorded. The fixture supplies the cloud, the device volumes, the server state and the log
 * capture. Faults and replies set on the server state stay until they are cleared, so the loops
 * over cases clear them at the end of each pass. Waits on isLoggedIn move on only when a manual
 * clock is advanced, and pumpUntil runs the event loop until a condition holds.
 */
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "support/cloud_fixture.h"
#include "support/held_pool.h"
#include "support/pump.h"
#include "support/services.h"
#include "toolkit/error.h"
#include "toolkit/lifetime.h"

#include <vector>

using namespace std::chrono_literals;
using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

class SignInTest : public testing_support::CloudFixture {
protected:
    // Gathers the paths of all requests the simulated cloud logged for the named server, in the
    // log's order, so a test can compare the whole request sequence in one assertion.
    std::vector<std::string> pathsOf(const std::string& server) {
        std::vector<std::string> paths;
        for (const auto& request : servers.state().log().of(server))
            paths.push_back(request.path);
        return paths;
    }
    // Edits the simulated cloud's stored record for this device, found by the device's key, before
    // a sign-in reads it. The record is dereferenced without a check, so the device must already
    // be known to the cloud, as a paired volume is.
    void seedDevice(const Device& device, const std::function<void(sim::CloudDevice&)>& change) {
        servers.state().cloud().update(
            [&](sim::CloudContent& content) { change(*content.device(volumes.key(device))); });
    }
};

TEST_F(SignInTest, PairedDeviceGetsItsAccountSettingsAndIntegrations) {
    const auto device = volumes.paired();
    seedDevice(*device, [](sim::CloudDevice& seeded) {
        seeded.selectedMaps = {"alps", "jura"};
        seeded.selectedWeatherMaps = {"alps-wind"};
        seeded.igcUpload = false;
    });
    // When the e-mail line is written, the integrations are not asked for yet.
    std::optional<std::size_t> integrationsAtFinish;
    // The count is taken inside the log callback, so it shows the request log at the instant the
    // finish line is written, not after login returns.
    log.onLine = [&](const QString& line) {
        if (line.startsWith(QStringLiteral("☁️ Login finished for ")))
            integrationsAtFinish = servers.state().log().of("account", "/v1/accounts/me/integrations").size();
    };

    const auto account = login(device);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->numericId, QStringLiteral("1001"));
    EXPECT_EQ(account->toString(), QStringLiteral("Ada Glider"));
    ASSERT_TRUE(account->deviceSettings);
    EXPECT_FALSE(account->deviceSettings->igcUpload);
    EXPECT_EQ(account->deviceSettings->selectedMaps, (QStringList{"alps", "jura"}));
    EXPECT_EQ(account->deviceSettings->selectedWeatherMaps, QStringList{"alps-wind"});
    ASSERT_TRUE(account->deviceSettings->links);
    EXPECT_TRUE(account->deviceSettings->links->frontend && account->deviceSettings->links->maps &&
                account->deviceSettings->links->weather);
    EXPECT_TRUE(account->hasIntegration(IntegrationType::weather));
    EXPECT_TRUE(account->hasIntegration(IntegrationType::notam));
    EXPECT_EQ(cloud->isLoggedInSync(*device), account);
    EXPECT_EQ(integrationsAtFinish, 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("☁️ Login finished for ada.glider@example.com")));

    // The simulated cloud checks the sign-in's key and credential parts.
    EXPECT_EQ(pathsOf("account"),
              (std::vector<std::string>{"/oauth2/token", "/v1/accounts/me", "/v1/accounts/me/devices",
                                        "/v1/accounts/me/integrations"}));
    // The access token must not appear in any log line; a line that contains it is printed along
    // with the failure.
    for (const QString& line : log.lines)
        EXPECT_FALSE(line.contains(account->token())) << line.toStdString();

    // A second sign-in replaces the stored account.
    const auto again = login(device);
    ASSERT_TRUE(again);
    // A new sign-in yields a distinct account object rather than reusing the first one, and the
    // synchronous lookup then returns the new one.
    EXPECT_NE(again, account);
    EXPECT_EQ(cloud->isLoggedInSync(*device), again);
}

TEST_F(SignInTest, EveryFailedStepLogsLoginFailedAndStoresNothing) {
    using sim::Reply;
    // Builds a 401 bearer challenge. It is used for the account and device reads, which come after
    // the token step, so those cases are marked tokenIssued.
    const auto challenge = [] {
        Reply reply = Reply::json({{"error", "invalid_token"}}, 401);
        reply.headers.emplace_back("WWW-Authenticate", R"(Bearer realm="kivara", error="invalid_token")");
        return reply;
    };
    // tokenIssued tells whether the fault hits after a token was handed out, which decides whether
    // one extra client is expected to remain afterwards.
    const struct Case {
        const char* name;
        std::function<void(sim::State&, const std::string& key)> fault;
        bool tokenIssued;
    } cases[] = {
        {"token answer 503",
         [](sim::State& state, const auto&) {
             state.faults().set("account", "/oauth2/token", sim::Fault::status(503));
         },
         false},
        {"token answer empty",
         [](sim::State& state, const auto&) {
             state.setReply("account", "/oauth2/token", Reply::text("", "application/json"));
         },
         false},
        {"token answer not JSON",
         [](sim::State& state, const auto&) { state.faults().set("account", "/oauth2/token", sim::Fault::notJson()); },
         false},
        {"token answer without token",
         [](sim::State& state, const auto&) {
             state.setReply("account", "/oauth2/token", Reply::json({{"token_type", "bearer"}}));
         },
         false},
        {"account without links",
         [](sim::State& state, const auto&) {
             state.setReply("account", "/v1/accounts/me", Reply::json({{"email", "a@b.c"}}));
         },
         true},
        {"account read refused",
         [&](sim::State& state, const auto&) { state.setReply("account", "/v1/accounts/me", challenge()); }, true},
        {"device list refused",
         [&](sim::State& state, const auto&) { state.setReply("account", "/v1/accounts/me/devices", challenge()); },
         true},
        {"settings not text",
         [](sim::State& state, const std::string& key) {
             // The settings are stored as a JSON object instead of the text the sign-in expects.
             state.cloud().update([&](sim::CloudContent& content) {
                 content.device(key)->rawSettings = {{"igcUpload", false}};
             });
         },
         true},
        {"selected key not text",
         [](sim::State& state, const std::string& key) {
             state.cloud().update([&](sim::CloudContent& content) {
                 // Here the settings are text, but a selected map entry carries a number as its
                 // key.
                 content.device(key)->rawSettings = R"({"selectedKivaraMaps":[{"key":3}]})";
             });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = volumes.paired();
        // The fault is applied after the device is created, because the settings cases need its
        // key to find the record.
        c.fault(servers.state(), volumes.key(*device));
        const auto clientsBefore = cloud->clients.size();
        // Clearing the log lets the next assertion demand exactly one line, the failure message.
        log.lines.clear();

        EXPECT_EQ(login(device), nullptr);
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("☁️ Login failed")});
        EXPECT_EQ(cloud->isLoggedInSync(*device), nullptr);
        // A token once issued keeps its client, also when a later step fails.
        EXPECT_EQ(cloud->clients.size(), clientsBefore + (c.tokenIssued ? 1 : 0));

        // Faults and replies persist on the server state, so they are removed before the next
        // case; otherwise one case's fault would make every later case fail for the wrong reason.
        // Device records need no reset, since each case uses a new paired device.
        servers.state().faults().clearAll();
        servers.state().clearReply("account", "/oauth2/token");
        servers.state().clearReply("account", "/v1/accounts/me");
        servers.state().clearReply("account", "/v1/accounts/me/devices");
    }
}

// Each answer of a sign-in is parsed on the pool; the client may go meanwhile (at the
// end of a test). The sign-in then ends with Gone and touches nothing of the client.
TEST_F(SignInTest, AClientGoneWhileAnAnswerIsParsedEndsTheSignInUntouched) {
    // Each of the four requests is stalled in turn; every pass builds a fresh Cloud because the
    // previous pass reset it.
    for (const char* path :
         {"/oauth2/token", "/v1/accounts/me", "/v1/accounts/me/devices", "/v1/accounts/me/integrations"}) {
        SCOPED_TRACE(path);
        cloud = std::make_shared<Cloud>(config);
        const auto device = volumes.paired();
        servers.state().faults().set("account", path, sim::Fault::stall());
        // The sign-in task is kept and not awaited yet, so the cloud can be destroyed while the
        // task is suspended.
        auto signingIn = cloud->login(device);
        ASSERT_TRUE(pumpUntil([&] { return !servers.state().log().of("account", path).empty(); }));
        // The answer comes once the pool is held: its parse waits in the pool's queue.
        testing_support::HeldPool pool;
        servers.state().releaseStalls();
        ASSERT_TRUE(testing_support::networkQuiet());
        // The order matters. The pool was held before the stall was released, so the parse sits
        // queued. The network is quiet, then the cloud is dropped, and only after that is the pool
        // released, so the parse resumes with the client already gone.
        cloud.reset();
        pool.release();
        // The sign-in ends with Gone rather than an ordinary failure; the check after the loop
        // confirms that no path logged a failure line.
        EXPECT_THROW(await(std::move(signingIn)), toolkit::Gone);
        servers.state().faults().clearAll();
        servers.state().log().clear();
    }
    EXPECT_FALSE(log.contains(QStringLiteral("☁️ Login failed")));
}

TEST_F(SignInTest, AnswersBeyondTheLimitsFailTheSignIn) {
    // The first member is the stall time and the last is the size cap in bytes: 8 × 1024 = 8192
    // here.
    cloud->limits = {300ms, 5s, 8 * 1024};
    const auto device = volumes.paired();
    // A token answer that drips stalls.
    servers.state().faults().set("account", "/oauth2/token", sim::Fault::slowBody(2s, 8).once());
    EXPECT_EQ(login(device), nullptr);
    // A device list over the cap.
    nlohmann::ordered_json huge = {{"padding", std::string(16 * 1024, 'x')}};
    servers.state().setReply("account", "/v1/accounts/me/devices", sim::Reply::json(huge));
    EXPECT_EQ(login(device), nullptr);
    EXPECT_EQ(log.lines.count(QStringLiteral("☁️ Login failed")), 2);
    // Nothing of the failures stays behind (the usual limits: a loaded machine may well
    // leave a healthy answer silent for 300 ms).
    servers.state().clearReply("account", "/v1/accounts/me/devices");
    // The document's usual limits are restored, so the final sign-in shows that nothing of the two
    // failures remains.
    cloud->limits = documentLimits();
    EXPECT_TRUE(login(device));
}

TEST_F(SignInTest, UnpairedOrKeylessDeviceFailsAndAnEarlierAccountStays) {
    EXPECT_EQ(login(volumes.unpaired()), nullptr);
    // An unpaired device still reaches the cloud, whose last answer to it is a 400.
    EXPECT_EQ(servers.state().log().of("account").back().status, 400);

    const auto keyless = volumes.withoutKey();
    // The request count is taken so the keyless sign-in can be shown to send nothing.
    const auto requests = servers.state().log().size();
    EXPECT_EQ(login(keyless), nullptr);
    EXPECT_EQ(servers.state().log().size(), requests);  // nothing to sign in with
    EXPECT_EQ(cloud->isLoggedInSync(*keyless), nullptr);
    EXPECT_EQ(log.lines.count(QStringLiteral("☁️ Login failed")), 2);

    const auto device = volumes.paired();
    const auto account = login(device);
    ASSERT_TRUE(account);
    // A later failing sign-in leaves the earlier account stored for the device.
    servers.state().faults().set("account", "/oauth2/token", sim::Fault::status(500));
    EXPECT_EQ(login(device), nullptr);
    EXPECT_EQ(cloud->isLoggedInSync(*device), account);
}

// Only a cloud that answered may call a device unpaired: one it could not reach, or
// one in trouble, has not judged it.
TEST_F(SignInTest, ASignInTellsARefusalFromACloudOutOfReach) {
    // paired selects the kind of volume; unreached says whether the outcome should report the
    // cloud out of reach. The refusals (not paired, 401) log a failure, while a 503 or stopped
    // servers report unreached and log none.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool paired;
        bool unreached;
    } cases[] = {
        {"not paired", [] {}, false, false},
        {"token refused", [&] { servers.state().faults().set("account", "/oauth2/token", sim::Fault::status(401)); },
         true, false},
        {"token answer 503", [&] { servers.state().faults().set("account", "/oauth2/token", sim::Fault::status(503)); },
         true, true},
        {"servers stopped", [&] { servers.stop(); }, true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto device = test.paired ? volumes.paired() : volumes.unpaired();
        test.arrange();
        log.lines.clear();
        const Cloud::LoginOutcome outcome = await(cloud->attemptLogin(device));
        EXPECT_FALSE(outcome.account);
        EXPECT_EQ(bool(outcome.unreached), test.unreached);
        EXPECT_EQ(log.contains(QStringLiteral("☁️ Login failed")), !test.unreached);
        EXPECT_EQ(cloud->isLoggedInSync(*device), nullptr);
        servers.state().faults().clearAll();
    }
    // Back: the same device signs in.
    servers.start();
    // The servers stopped by the last case were started again just above; a fresh paired device
    // then signs in.
    const auto device = volumes.paired();
    EXPECT_TRUE(await(cloud->attemptLogin(device)).account);
}

// A volume plugged in again is a new device: what waits for its account waits for its
// own sign-in, since the account's choices may have changed since the last one.
TEST_F(SignInTest, AWaitForThisPlugTakesOnlyItsOwnSignIn) {
    testing_support::ManualClock clock;
    const auto earlier = volumes.paired();
    const auto first = login(earlier);
    ASSERT_TRUE(first);
    // reconnected gives a new device for the same volume. The plain lookup still finds the earlier
    // account, while passing true asks for this plug's own sign-in and finds none.
    const auto again = testing_support::CloudVolumes::reconnected(*earlier);
    EXPECT_EQ(cloud->isLoggedInSync(*again), first);
    EXPECT_EQ(cloud->isLoggedInSync(*again, true), nullptr);
    std::shared_ptr<Account> waited;
    // The wait asks for this plug's own sign-in, so the earlier account does not end it, even
    // after 3 s of ticks.
    auto wait = [&]() -> QCoro::Task<> { waited = co_await cloud->isLoggedIn(*again, {}, true); };
    auto waiting = wait();
    clock.advance(3s);
    EXPECT_FALSE(waited);

    const auto second = login(again);
    ASSERT_TRUE(second);
    // The waiter looks again only on a tick, so the clock is advanced 1 s before pumping.
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return waited != nullptr; }));
    EXPECT_EQ(waited, second);
    EXPECT_NE(second, first);
}

TEST_F(SignInTest, FailedIntegrationsReadLeavesAnEmptyList) {
    // A 500 on the integrations read does not fail the sign-in: the account comes back with an
    // integrations list that is present but empty.
    servers.state().faults().set("account", "/v1/accounts/me/integrations", sim::Fault::status(500));
    const auto account = login(volumes.paired());
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->integrations);
    EXPECT_TRUE(account->integrations->empty());
    EXPECT_FALSE(account->hasIntegration(IntegrationType::notam));
}

TEST_F(SignInTest, IsLoggedInReturnsAtTheFirstTickAfterTheAccountIsStored) {
    testing_support::ManualClock clock;
    const auto device = volumes.paired();
    std::shared_ptr<Account> waited;
    bool finished = false;
    auto wait = [&]() -> QCoro::Task<> {
        waited = co_await cloud->isLoggedIn(*device);
        finished = true;
    };
    auto waiting = wait();
    clock.advance(3s);
    EXPECT_FALSE(finished);

    const auto account = login(device);
    ASSERT_TRUE(account);
    // Once stored, a new wait ends at once; the earlier one looks again only at its next tick.
    EXPECT_EQ(await(cloud->isLoggedIn(*device)), account);
    EXPECT_FALSE(finished);
    // Advancing one second gives the earlier waiter its next tick, and that tick finds the stored
    // account.
    clock.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_EQ(waited, account);
}

TEST_F(SignInTest, KeylessDeviceIsNeverLoggedInAndWaitsWithoutError) {
    testing_support::ManualClock clock;
    const auto device = volumes.withoutKey();
    ASSERT_NO_THROW(EXPECT_EQ(cloud->isLoggedInSync(*device), nullptr));
    bool finished = false;
    auto wait = [&]() -> QCoro::Task<> {
        co_await cloud->isLoggedIn(*device);
        finished = true;
    };
    auto waiting = wait();
    login(volumes.paired());  // another device's account does not release it
    // Each tick looks (under the manual clock, within the tick) and waits for the next.
    for (int tick = 0; tick < 5; ++tick)
        clock.advance(1s);
    EXPECT_FALSE(finished);
    // The pending wait keeps a timer due one second after the manual clock's time, showing it is
    // still polling after five ticks.
    EXPECT_EQ(toolkit::Scheduler::instance().nextDue(), clock.now() + 1s);
    // No log line carries the 💥 marker, so polling a keyless device raised nothing.
    EXPECT_EQ(log.indexOf(QStringLiteral("💥")), -1);
    // The wait never ends; its timer goes with the manual clock, so it is never resumed. Kept
    // reachable to the end of the run (never destroyed) rather than reported as a leak.
    static auto* const neverEnding = new std::vector<QCoro::Task<>>;
    neverEnding->push_back(std::move(waiting));
}

TEST_F(SignInTest, PairingOpensTheAddressAndIgnoresTheCallbacksError) {
    const auto device = volumes.unpaired();
    QStringList opened;
    // The callback records the address and then throws. pair must still succeed, so an error from
    // the callback does not count as a pairing failure.
    const auto recordAndFail = [&](QString address) -> QCoro::Task<> {
        opened.append(address);
        throw toolkit::Error("no browser");
        // The co_return makes the lambda a coroutine, so the throw comes out of the task rather
        // than at the call.
        co_return;
    };
    EXPECT_TRUE(await(cloud->pair(device, recordAndFail)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(QString::fromStdString(servers.sim().url("frontend")) + "/pair/"));
    EXPECT_TRUE(log.contains(QStringLiteral("☁️ Pair finished")));
    // The simulated cloud issued the page for this device_key.
    EXPECT_EQ(servers.state().cloud().completePairing(opened[0].section('/', -1).toStdString()), volumes.key(*device));
    EXPECT_EQ(cloud->isLoggedInSync(*device), nullptr);  // pairing stores no account

    // These are token answers that pair must reject: a missing pair_url, a pair_url that is not a
    // web address, and a missing access token.
    const struct {
        const char* name;
        nlohmann::ordered_json answer;
    } refused[] = {
        {"no pair_url", {{"access_token", "t1"}}},
        {"pair_url not a web address", {{"access_token", "t2"}, {"pair_url", "file:///etc/passwd"}}},
        {"no token", {{"pair_url", "https://front.example/pair/1"}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        servers.state().setReply("account", "/oauth2/token", sim::Reply::json(c.answer));
        log.lines.clear();
        EXPECT_FALSE(await(cloud->pair(device, recordAndFail)));
        EXPECT_EQ(log.lines, QStringList{QStringLiteral("☁️ Pair failed")});
    }
    // None of the refused answers reached the callback, so only the first address was opened.
    EXPECT_EQ(opened.size(), 1);
    // A device without a key cannot pair either.
    EXPECT_FALSE(await(cloud->pair(volumes.withoutKey(), recordAndFail)));
}

}  // namespace
