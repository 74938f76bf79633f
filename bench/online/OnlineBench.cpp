// A trade over the room server on loopback, from both sides ready to both
// clubs committed: the two confirmations to the referee, its commit to both,
// and the exchange written on each side's club. The offers are made and
// approved outside the timing; each trade moves 10 coins from one club to
// the other, so the clubs can trade for as long as the benchmark runs.
#include <utility>

#include <benchmark/benchmark.h>

#include "TestServer.h"
#include "data/ClubLedger.h"
#include "data/Sqlite.h"
#include "data/fixture/DataFixture.h"
#include "online/TradeSession.h"
#include "platform/core/Log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

namespace {

using namespace tavrin;
using namespace tavrin::online;
namespace fs = std::filesystem;

struct Side : room::RoomListener {
    fs::path dir;
    room::RoomClient client;
    Lifetime lifetime;
    std::unique_ptr<TradeSession> session;
    bool joined = false;
    Side(const std::string& nick, const std::string& url) {
        dir = fs::temp_directory_path() / ("tavrin-trade-bench-" + nick + std::to_string(std::random_device{}()));
        data::fixture::Catalogue::standard().write(dir);
        {
            data::Connection saved(dir / data::savedDb);
            data::startClub(saved, 1'000'000);
        }
        client.setNickname(nick);
        client.setGameVersion("46");
        client.addListener(this, lifetime.ref());
        session = std::make_unique<TradeSession>(client, dir);
        room::ConnectSettings s;
        s.serverUrl = url;
        s.appKey = roomtest::kTestAppKey;
        client.connect(s);
    }
    ~Side() override {
        session.reset();
        client.disconnect();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void onConnectedToMaster() override { client.joinLobby("tradingLobby"); }
    void onJoinedLobby(const std::string&) override {
        room::RoomOptions o;
        o.maxMembers = 2;
        client.joinOrCreateRoom("room", o);
    }
    void onJoinedRoom() override { joined = true; }
};

bool pump(Side& a, Side& b, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        a.client.poll();
        b.client.poll();
        if (done()) return true;
        std::this_thread::yield();
    }
    return done();
}

void BM_TradeBothReadyToBothCommitted(benchmark::State& state) {
    log::setEcho(std::getenv("TAVRIN_BENCH_LOG") != nullptr);
    // Two clients trading back to back send far more than a player does: the
    // server's flood guard is raised so it measures the trade, not the guard.
    roomd::ServerOptions options;
    options.limits.messagesPerSecond = 1e6;
    options.limits.messageBurst = 1e6;
    roomtest::TestServer server(options);
    Side a("ana", server.url()), b("bo", server.url());
    if (!pump(a, b, [&] { return a.client.memberCount() == 2 && b.client.memberCount() == 2; })) {
        state.SkipWithError("the two clients did not meet");
        return;
    }
    bool forward = true;
    for (auto _ : state) {
        state.PauseTiming();
        Side& giver = forward ? a : b;
        Side& taker = forward ? b : a;
        forward = !forward;
        giver.session->setOffer({{"", "", ""}, 10, false});
        taker.session->setOffer({{"", "", ""}, 0, false});
        pump(a, b, [&] { return taker.session->theirs().coins == 10 && giver.session->theirs().coins == 0; });
        const int before = a.session->exchanges() + b.session->exchanges();
        state.ResumeTiming();
        giver.session->confirm();
        taker.session->confirm();
        if (!pump(a, b, [&] { return a.session->exchanges() + b.session->exchanges() == before + 2; })) {
            std::fprintf(stderr, "no commit after %d trades: ready %d %d, seen ready %d %d, agreed %d %d, connected %d %d\n",
                         before, a.session->mine().ready, b.session->mine().ready, a.session->theirs().ready,
                         b.session->theirs().ready, a.session->agreed(), b.session->agreed(), a.client.isConnected(),
                         b.client.isConnected());
            state.SkipWithError("no commit");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TradeBothReadyToBothCommitted)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
