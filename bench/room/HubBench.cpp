// The room server's own cost per message, without sockets: how long the hub
// takes to turn one member's property update or remote call into the copies
// for its room, and to pair two players by create and random join.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Hub.h"

using namespace tavrin::roomd;

namespace {

struct CountingPeer : Peer {
    void send(const std::shared_ptr<const std::string>& text) override { bytes += text->size(); }
    void close(const std::string&) override {}
    std::size_t bytes = 0;
};

Limits benchLimits() {
    Limits l;
    l.messagesPerSecond = 1e12; // the bucket is not what is measured
    l.messageBurst = 1e12;
    l.maxRoomsPerLobby = 1 << 30;
    l.maxConnectionsPerAddress = 1 << 30;
    return l;
}

// A hub with `rooms` pairs already in their rooms; returns the first member of each.
std::vector<Connection*> pairedHub(Hub& hub, std::vector<std::unique_ptr<CountingPeer>>& peers,
                                   int rooms) {
    std::vector<Connection*> firsts;
    for (int i = 0; i < rooms * 2; ++i) {
        peers.push_back(std::make_unique<CountingPeer>());
        Connection* c = hub.open(peers.back().get(), "127.0.0.1");
        hub.receive(c, R"({"op":"hello","appKey":"k","version":"1","nickname":"p"})");
        hub.receive(c, R"({"op":"joinLobby","lobby":"tradingLobby"})");
        if (i % 2 == 0) {
            hub.receive(c, R"({"op":"create","name":"r)" + std::to_string(i) +
                               R"(","maxMembers":2})");
            firsts.push_back(c);
        } else {
            hub.receive(c, R"({"op":"joinRandom"})");
        }
    }
    return firsts;
}

void BM_PropertyUpdateFanOut(benchmark::State& state) {
    Hub hub(benchLimits(), "k");
    std::vector<std::unique_ptr<CountingPeer>> peers;
    auto firsts = pairedHub(hub, peers, static_cast<int>(state.range(0)));
    const std::string update =
        R"({"op":"setProps","props":{"choosenPlayers":["12:gr","x","7:gc","750","1"],)"
        R"("playerRates":["a","x","d"]}})";
    std::size_t i = 0;
    for (auto _ : state) {
        hub.receive(firsts[i++ % firsts.size()], update);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyUpdateFanOut)->Arg(1)->Arg(10000);

void BM_RemoteCallFanOut(benchmark::State& state) {
    Hub hub(benchLimits(), "k");
    std::vector<std::unique_ptr<CountingPeer>> peers;
    auto firsts = pairedHub(hub, peers, static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        hub.receive(firsts[i++ % firsts.size()], R"({"op":"call","name":"nextRoundStarted"})");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoteCallFanOut)->Arg(1)->Arg(10000);

// One pairing: a player creates, another random-joins, both leave (the room goes).
void BM_PairByCreateAndRandomJoin(benchmark::State& state) {
    Hub hub(benchLimits(), "k");
    std::vector<std::unique_ptr<CountingPeer>> peers;
    pairedHub(hub, peers, static_cast<int>(state.range(0))); // rooms already there, all full
    CountingPeer pa, pb;
    Connection* a = hub.open(&pa, "127.0.0.2");
    Connection* b = hub.open(&pb, "127.0.0.2");
    for (Connection* c : {a, b}) {
        hub.receive(c, R"({"op":"hello","appKey":"k","version":"1","nickname":"p"})");
        hub.receive(c, R"({"op":"joinLobby","lobby":"tradingLobby"})");
    }
    for (auto _ : state) {
        hub.receive(a, R"({"op":"create","name":"room","maxMembers":2,"emptyTtlMs":0})");
        hub.receive(b, R"({"op":"joinRandom"})");
        hub.receive(b, R"({"op":"leave"})");
        hub.receive(a, R"({"op":"leave"})");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PairByCreateAndRandomJoin)->Arg(0)->Arg(10000);

} // namespace
