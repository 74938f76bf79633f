// tavrin-roomload: load test of tavrin-roomd on loopback. Starts the server
// (pinned to one core), opens N connections from several 127.x addresses,
// pairs them into rooms of two with joinOrCreate (as the game does), then
// runs at a matched rate: every member sends the same number of property
// updates a second (1 by default), paced evenly, for a set time. It waits
// for every update to reach the other member, or reports how many never
// did, and prints connections held, joins a second, fan-out latency p50/p99
// and the server's memory. Bounded in count and time; stops by itself; the
// exit status is 0 only when nothing was lost.
#include "platform/core/CommandLine.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int connections = 20000;
    int threads = 0;
    double rate = 1.0; // updates per client per second
    int seconds = 10;  // length of the exchange
    int drainSeconds = 10;
    int perAddress = 50;
    int limitSeconds = 300;
    int injectLoss = 0;
    int nodes = 0; // 0: one server alone; N: N nodes over a redis-server of the run's own
    bool splitPairs = false; // each pair's two players in a lobby of their own, on two nodes
    int joinsInFlight = 32; // room requests on their way, per bot thread
    bool trade = false; // rooms that trade through the referee instead of sending updates
    bool tradeRecords = false; // confirms carry proofs, kept by each server in a file of its own
    std::string roomd;
    // Count the servers' system calls while pairing with perf stat (its
    // program; empty: not counted).
    std::string perf;
    int redisShards = 1; // Redis processes of a cluster, the lobbies spread over them
    int lobbies = 1;     // pairs of players spread over this many lobbies
    // Bots as a client from before the one-message move and the own-echo
    // opt-out: hello, lobby and join one after the other, each setProps sent back.
    bool oldClient = false;
    // Where things run: the servers' cores (the nodes first, then the Redis
    // processes), the bots' cores, the nodes' first port and the first
    // Redis's port (empty / 0: cores 0, 1, ... for the servers, all the
    // others for the bots, free ports).
    std::vector<int> serverCores;
    std::vector<int> botCores;
    int portBase = 0;
    int redisPort = 0;
};

// "0,2,4-7" as the cores 0, 2, 4, 5, 6, 7; empty when malformed.
std::vector<int> parseCores(const std::string& text) {
    std::vector<int> cores;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        char* end = nullptr;
        long a = std::strtol(part.c_str(), &end, 10);
        long b = a;
        if (end == part.c_str() || a < 0) {
            return {};
        }
        if (*end == '-') {
            const char* from = end + 1;
            b = std::strtol(from, &end, 10);
            if (end == from || b < a) {
                return {};
            }
        }
        if (*end != '\0' || b > 4095) {
            return {};
        }
        for (long c = a; c <= b; ++c) {
            cores.push_back(static_cast<int>(c));
        }
    }
    return cores;
}

std::string coreList(const std::vector<int>& cores) {
    std::string out;
    for (int c : cores) {
        out += (out.empty() ? "" : ",") + std::to_string(c);
    }
    return out;
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::atomic<int> gConnected{0};
std::atomic<int> gJoined{0};
std::atomic<int> gPaired{0}; // members of a room of two
std::atomic<int> gFinished{0};
std::atomic<int> gLost{0};
std::atomic<std::int64_t> gExpected{0};  // updates sent, each due at the other member
std::atomic<std::int64_t> gDelivered{0}; // updates that arrived there
std::atomic<int> gToDrop{0};             // deliveries still to ignore (--inject-loss)
bool gTradeProofs = false;               // --trade-records: confirms carry proofs
bool gOldClient = false;                 // --old-client: three messages per move, own echo
std::atomic<unsigned long long> gProofCount{0};
std::atomic<std::int64_t> gDropped{0};   // deliveries ignored so far
std::atomic<int> gRedirects{0};          // players sent to another node
std::atomic<std::int64_t> gTrades{0};    // trades committed (counted by each room's first member)
std::atomic<std::int64_t> gReceived{0};  // messages the bots got, i.e. the servers sent

struct Worker;

// One connection of a bot; a bot sent to another node opens a second one.
struct Link {
    explicit Link(asio::io_context& io) : ws(io) {}
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
};

// One simulated player.
struct Bot : std::enable_shared_from_this<Bot> {
    Bot(Worker& w, int index, std::string from) : worker(w), index(index), from(std::move(from)) {}

    void connect(tcp::endpoint server, std::string key);
    void open(tcp::endpoint server);
    void follow(const json& redirect);
    void lostWhileConnecting(beast::error_code ec);
    void joinOrCreate();
    void paired();
    void beginExchange(Clock::time_point start, int updates);
    void read();
    void onMessage(const json& msg);
    void sendUpdate();
    void startTrade();
    json offer(int who) const;
    void confirmTrade();
    void send(std::string text);
    void writeNext();

    Worker& worker;
    int index;
    std::string from;
    std::string lobby = "loadLobby";
    std::shared_ptr<Link> link;
    tcp::endpoint home; // the node it first connects to
    std::string key;
    std::deque<std::shared_ptr<std::string>> queue;
    bool moving = false; // on the way to the node that holds its room
    std::string movingTo;
    std::string ticket;
    bool writing = false;
    bool alive = false;
    int actor = 0;
    bool inFullRoom = false;
    int sent = 0;
    int trades = 0;          // commits seen in this room, the same on both members
    bool trading = false;    // a trade is under way
    std::unique_ptr<asio::steady_timer> timer;
    std::int64_t joinStartNs = 0;
    int toSend = 0; // updates of the exchange still to send
    Clock::time_point nextSend;
};

struct Worker {
    asio::io_context io{1};
    std::vector<std::shared_ptr<Bot>> bots;
    std::vector<std::uint32_t> fanoutUs;
    std::vector<std::uint32_t> joinUs;
    std::vector<std::uint32_t> movedJoinUs; // of players sent to another node
    std::size_t nextJoin = 0;
    std::size_t nextConnect = 0;
    std::string key;
    double rate = 1.0;
    bool trade = false;
    std::thread thread;

    // Keeps a bounded number of handshakes in flight so the listen queue never overflows.
    void connectMore(int count) {
        while (count-- > 0 && nextConnect < bots.size()) {
            auto& b = bots[nextConnect++];
            b->connect(b->home, key);
        }
    }
    // Likewise a bounded number of room requests.
    void joinMore(int count) {
        while (count-- > 0 && nextJoin < bots.size()) {
            auto& b = bots[nextJoin++];
            if (b->alive) {
                b->joinOrCreate();
            } else {
                ++count;
            }
        }
    }
};

void Bot::connect(tcp::endpoint server, std::string appKey) {
    key = std::move(appKey);
    open(server);
}

// Connects (from the bot's own source address), then hello and lobby.
void Bot::open(tcp::endpoint server) {
    link = std::make_shared<Link>(worker.io);
    writing = false;
    auto& sock = beast::get_lowest_layer(link->ws).socket();
    beast::error_code ec;
    sock.open(tcp::v4(), ec);
    sock.bind({asio::ip::make_address(from), 0}, ec);
    if (ec) {
        lostWhileConnecting(ec);
        return;
    }
    auto self = shared_from_this();
    auto l = link;
    beast::get_lowest_layer(l->ws).async_connect(server, [self, l](beast::error_code e) {
        if (e) {
            self->lostWhileConnecting(e);
            return;
        }
        beast::error_code ignore;
        beast::get_lowest_layer(l->ws).socket().set_option(tcp::no_delay(true), ignore);
        l->ws.async_handshake("127.0.0.1", "/", [self, l](beast::error_code e2) {
            if (e2) {
                self->lostWhileConnecting(e2);
                return;
            }
            l->ws.text(true);
            self->alive = true;
            json hello{{"op", "hello"},
                       {"appKey", self->key},
                       {"version", "load"},
                       {"nickname", "bot" + std::to_string(self->index)}};
            if (!gOldClient) {
                hello["ownPropsEcho"] = false; // as the game's client says
            }
            if (self->moving && !gOldClient) {
                // As the game's client does: greeting, lobby and the join
                // with the ticket in one message.
                hello["lobby"] = self->lobby;
                hello["join"] = json{{"name", self->movingTo}, {"ticket", self->ticket}};
                self->send(hello.dump());
            } else {
                self->send(hello.dump());
                self->send(json{{"op", "joinLobby"}, {"lobby", self->lobby}}.dump());
            }
            self->read();
        });
    });
}

// The room is on another node: leave this one and join there with the ticket.
void Bot::follow(const json& redirect) {
    std::string address = redirect.value("address", "");
    auto colon = address.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "roomload: bot %d sent nowhere: %s\n", index, redirect.dump().c_str());
        return;
    }
    moving = true;
    movingTo = redirect.value("room", "");
    ticket = redirect.value("ticket", "");
    alive = false; // the old connection's end is not a loss
    auto old = link;
    beast::error_code ignore;
    beast::get_lowest_layer(old->ws).socket().close(ignore);
    tcp::endpoint there(asio::ip::make_address("127.0.0.1"),
                        static_cast<unsigned short>(std::atoi(address.c_str() + colon + 1)));
    open(there);
}

void Bot::lostWhileConnecting(beast::error_code ec) {
    if (++gLost <= 5) {
        std::fprintf(stderr, "roomload: connection %d from %s failed: %s\n", index, from.c_str(),
                     ec.message().c_str());
    }
    worker.connectMore(1);
}

void Bot::joinOrCreate() {
    joinStartNs = nowNs();
    send(json{{"op", "joinOrCreate"},
              {"name", "p" + std::to_string(index)},
              {"maxMembers", 2},
              {"emptyTtlMs", 0}}
             .dump());
}

void Bot::paired() {
    if (!inFullRoom) {
        inFullRoom = true;
        ++gPaired;
    }
}

void Bot::read() {
    auto self = shared_from_this();
    auto l = link;
    l->ws.async_read(l->buffer, [self, l](beast::error_code ec, std::size_t) {
        if (l != self->link) {
            return; // a connection left for another node
        }
        if (ec) {
            if (self->alive) {
                self->alive = false;
                ++gLost;
            }
            return;
        }
        ++gReceived;
        json msg = json::parse(beast::buffers_to_string(l->buffer.cdata()), nullptr, false);
        l->buffer.consume(l->buffer.size());
        self->onMessage(msg);
        if (l == self->link) {
            self->read();
        }
    });
}

void Bot::onMessage(const json& msg) {
    const std::string op = msg.value("op", "");
    if (op == "lobbyJoined") {
        if (moving) {
            if (gOldClient) {
                send(json{{"op", "join"}, {"name", movingTo}, {"ticket", ticket}}.dump());
            }
            return;
        }
        ++gConnected;
        worker.connectMore(1);
    } else if (op == "redirect") {
        ++gRedirects;
        follow(msg);
    } else if (op == "joined") {
        auto us = static_cast<std::uint32_t>((nowNs() - joinStartNs) / 1000);
        worker.joinUs.push_back(us);
        if (moving) {
            worker.movedJoinUs.push_back(us);
        }
        moving = false;
        actor = msg.value("you", 0);
        ++gJoined;
        if (msg["members"].size() == 2) {
            paired();
        }
        worker.joinMore(1);
    } else if (op == "memberEntered") {
        paired();
    } else if (op == "memberProps") {
        if (!worker.trade && msg.value("actor", 0) != actor) {
            if (gToDrop.load() > 0 && gToDrop.fetch_sub(1) > 0) {
                ++gDropped;
                return; // an injected loss: the tool must notice it
            }
            std::int64_t t = msg["changed"]["t"].get<std::int64_t>();
            worker.fanoutUs.push_back(static_cast<std::uint32_t>((nowNs() - t) / 1000));
            ++gDelivered;
        }
    } else if (op == "tradeReset") {
        if (trading) {
            confirmTrade(); // a member's property change cleared the confirmations
        }
    } else if (op == "tradeCommit") {
        ++trades;
        trading = false;
        if (actor == 1) {
            ++gTrades;
        }
    } else if (op == "error" || op == "joinRandomFailed") {
        std::fprintf(stderr, "roomload: bot %d got %s\n", index, msg.dump().c_str());
    }
}

// Updates go out every 1/rate seconds from a random start within the first
// period of the exchange, so the load is even; the times are kept from
// drifting. Every bot sends the same number, even when its thread started
// late or fell behind on a busy machine.
void Bot::beginExchange(Clock::time_point start, int updates) {
    if (!alive || !inFullRoom || updates <= 0) {
        ++gFinished;
        return;
    }
    toSend = updates;
    timer = std::make_unique<asio::steady_timer>(worker.io);
    static thread_local std::mt19937 rng{std::random_device{}()};
    auto periodUs = static_cast<std::int64_t>(1e6 / worker.rate);
    nextSend = start + std::chrono::microseconds(
                                  static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(
                                                                        std::max<std::int64_t>(1, periodUs))));
    timer->expires_at(nextSend);
    auto self = shared_from_this();
    timer->async_wait([self](beast::error_code ec) {
        if (!ec) {
            self->sendUpdate();
        }
    });
}

// A trade of the load's rooms: each member publishes its offer (coins that
// change with every trade, so no two trades look alike) and confirms it
// with the other's; the referee commits when both agree.
json Bot::offer(int who) const {
    return json::array({"x", "x", "x", std::to_string(who * 100000 + trades % 100000), "1"});
}

void Bot::confirmTrade() {
    json confirm{{"op", "tradeConfirm"}, {"mine", offer(actor)}, {"theirs", offer(actor == 1 ? 2 : 1)}};
    if (gTradeProofs) {
        // Each confirm's proof is used once, as the game's are.
        char proof[65];
        std::snprintf(proof, sizeof proof, "%064llx", static_cast<unsigned long long>(++gProofCount));
        confirm["proof"] = proof;
    }
    send(confirm.dump());
}

void Bot::startTrade() {
    trading = true;
    send(json{{"op", "setProps"}, {"props", {{"choosenPlayers", offer(actor)}}}}.dump());
    confirmTrade();
}

void Bot::sendUpdate() {
    if (!alive) {
        ++gFinished;
        return;
    }
    if (worker.trade) {
        // One trade started per period; one still under way is left to finish.
        if (!trading) {
            startTrade();
        }
        nextSend += std::chrono::microseconds(static_cast<std::int64_t>(1e6 / worker.rate));
        timer->expires_at(nextSend);
        auto self = shared_from_this();
        timer->async_wait([self](beast::error_code ec) {
            if (!ec) {
                self->sendUpdate();
            }
        });
        return;
    }
    std::int64_t t = nowNs();
    ++gExpected;
    send(json{{"op", "setProps"}, {"props", {{"t", t}, {"n", sent++}}}}.dump());
    if (--toSend == 0) {
        ++gFinished;
        return;
    }
    nextSend += std::chrono::microseconds(static_cast<std::int64_t>(1e6 / worker.rate));
    timer->expires_at(nextSend);
    auto self = shared_from_this();
    timer->async_wait([self](beast::error_code ec) {
        if (!ec) {
            self->sendUpdate();
        }
    });
}

void Bot::send(std::string text) {
    queue.push_back(std::make_shared<std::string>(std::move(text)));
    if (!writing) {
        writeNext();
    }
}

void Bot::writeNext() {
    if (queue.empty() || !link) {
        return;
    }
    writing = true;
    auto text = queue.front();
    queue.pop_front();
    auto self = shared_from_this();
    auto l = link;
    l->ws.async_write(asio::buffer(*text), [self, l, text](beast::error_code ec, std::size_t) {
        if (l != self->link) {
            return;
        }
        self->writing = false;
        if (!ec) {
            self->writeNext();
        }
    });
}

std::size_t rssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// CPU seconds (user + system) the process has used so far.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void raiseDescriptorLimit(rlim_t wanted) {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    rlimit more{std::max(lim.rlim_max, wanted), std::max(lim.rlim_max, wanted)};
    if (setrlimit(RLIMIT_NOFILE, &more) != 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

std::uint32_t percentile(std::vector<std::uint32_t>& v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::size_t k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

struct Process {
    pid_t pid = -1;
    unsigned short port = 0; // from the "listening on" line, for tavrin-roomd
};

std::size_t rssKb(const std::vector<Process>& ps) {
    std::size_t kb = 0;
    for (const Process& p : ps) {
        kb += rssKb(p.pid);
    }
    return kb;
}

double cpuSeconds(const std::vector<Process>& ps) {
    double s = 0;
    for (const Process& p : ps) {
        s += cpuSeconds(p.pid);
    }
    return s;
}

unsigned short freePort() {
    asio::io_context io;
    tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

bool waitForPort(unsigned short port) {
    for (int i = 0; i < 500; ++i) {
        asio::io_context io;
        tcp::socket s(io);
        beast::error_code ec;
        s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (!ec) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// perf stat counting the system calls of the given processes until stopped:
// all of them, and the writes among them (write, writev, sendmsg, sendto).
struct SyscallCount {
    pid_t pid = -1;
    std::string file;
};

SyscallCount countSyscalls(const std::string& perf, const std::vector<Process>& ps) {
    SyscallCount c;
    c.file = (std::filesystem::temp_directory_path() /
              ("roomload-perf-" + std::to_string(getpid()))).string();
    std::string pids;
    for (const Process& p : ps) {
        pids += (pids.empty() ? "" : ",") + std::to_string(p.pid);
    }
    c.pid = fork();
    if (c.pid == 0) {
        execlp(perf.c_str(), perf.c_str(), "stat", "-x", ",", "-o", c.file.c_str(), "-e",
               "raw_syscalls:sys_enter,syscalls:sys_enter_write,syscalls:sys_enter_writev,"
               "syscalls:sys_enter_sendmsg,syscalls:sys_enter_sendto",
               "-p", pids.c_str(), static_cast<char*>(nullptr));
        std::perror(("exec " + perf).c_str());
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // attached by then
    return c;
}

// Stops the count; returns {all system calls, writes}, or {-1, -1}.
std::pair<long long, long long> stopCount(SyscallCount& c) {
    if (c.pid <= 0) {
        return {-1, -1};
    }
    kill(c.pid, SIGINT);
    int status = 0;
    waitpid(c.pid, &status, 0);
    std::ifstream in(c.file);
    std::string line;
    long long all = -1, writes = 0;
    while (std::getline(in, line)) {
        auto comma = line.find(',');
        if (comma == std::string::npos || line.empty() || line[0] == '#') {
            continue;
        }
        long long n = std::atoll(line.c_str());
        if (line.find("raw_syscalls:sys_enter") != std::string::npos) {
            all = n;
        } else if (line.find("syscalls:sys_enter_") != std::string::npos) {
            writes += n;
        }
    }
    std::filesystem::remove(c.file);
    return {all, all < 0 ? -1 : writes};
}

// Starts a program pinned to one core; with readPort, waits for its
// "listening on ADDR:PORT" line.
Process startProcess(const std::string& program, const std::vector<std::string>& args, int core,
                     bool readPort) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    Process p;
    p.pid = fork();
    if (p.pid == 0) {
        if (readPort) {
            dup2(out[1], 1);
        }
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        std::perror(("exec " + program).c_str());
        _exit(127);
    }
    close(out[1]);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(core), &one);
    sched_setaffinity(p.pid, sizeof(one), &one);
    if (readPort) {
        std::string banner;
        char ch;
        while (read(out[0], &ch, 1) == 1 && ch != '\n')
            banner += ch;
        auto colon = banner.rfind(':');
        if (colon != std::string::npos) {
            p.port = static_cast<unsigned short>(std::atoi(banner.c_str() + colon + 1));
        }
    }
    close(out[0]);
    return p;
}

void stopAll(const std::vector<Process>& ps) {
    for (const Process& p : ps) {
        if (p.pid > 0) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, nullptr, 0);
        }
    }
}

bool waitFor(const std::atomic<int>& counter, int target, Clock::time_point deadline,
             const char* what) {
    while (counter.load() + gLost.load() < target) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "roomload: time limit reached while %s (%d of %d)\n", what,
                         counter.load(), target);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    int trade = 0, tradeRecords = 0, splitPairs = 0, oldClient = 0;
    auto takeCores = [](std::vector<int>& target) {
        return [&target](const std::string& v) {
            target = parseCores(v);
            return target.empty() ? std::string("cores such as 0,2,4-7") : std::string();
        };
    };
    tavrin::CommandLine cl("tavrin-roomload",
                           "Loads tavrin-roomd (one server alone, or N nodes over a redis-server of the run's own) "
                           "with bots that pair in rooms and exchange property updates or trades, and prints what "
                           "the servers did per CPU-second, the delivery times and anything lost.");
    cl.integer("--connections", "N", o.connections, 2, 60000, "players (an even number; default 20000)");
    cl.integer("--threads", "N", o.threads, 0, 256, "bot threads (0: one per core left, at most 14)");
    cl.real("--rate", "R", o.rate, 0.01, 50, "property updates per client per second (1)");
    cl.integer("--seconds", "N", o.seconds, 1, 600, "length of the exchange (10)");
    cl.integer("--drain-seconds", "N", o.drainSeconds, 0, 120,
               "how long to wait after the last update for deliveries on their way (10) before counting the rest "
               "as lost");
    cl.integer("--per-address", "N", o.perAddress, 1, 60, "players per client address (50)");
    cl.integer("--limit-seconds", "N", o.limitSeconds, 5, 900, "the whole run's time limit (300)");
    cl.integer("--inject-loss", "N", o.injectLoss, 0, 1000000, "ignore N deliveries, to check the loss is reported");
    cl.integer("--nodes", "N", o.nodes, 0, 8, "N nodes over a redis-server of the run's own (0: one server alone)");
    cl.integer("--joins-in-flight", "N", o.joinsInFlight, 1, 100000, "room requests on their way per bot thread (32)");
    cl.integer("--split-pairs", "0|1", splitPairs, 0, 1,
               "each pair has a lobby of its own and starts on two neighbouring nodes, so one is always moved");
    cl.integer("--trade", "0|1", trade, 0, 1,
               "rooms trade through the referee instead, one trade per member per 1/rate seconds");
    cl.integer("--trade-records", "0|1", tradeRecords, 0, 1,
               "trades whose confirms carry proofs, each server keeping the outcomes in a file of its own");
    cl.text("--roomd", "PATH", o.roomd, "the server to run (default: tavrin-roomd beside this tool)");
    cl.text("--count-syscalls", "PERF", o.perf, "count the servers' system calls while pairing with PERF stat");
    cl.integer("--lobbies", "K", o.lobbies, 1, 30000, "players 2k and 2k+1 in lobby k mod K (1)");
    cl.integer("--redis-shards", "R", o.redisShards, 1, 8, "the cluster's lobbies spread over R redis-servers (1)");
    cl.custom("--server-cores", "LIST", takeCores(o.serverCores), "the nodes' cores, then the Redis processes' (0,1,...)");
    cl.custom("--bot-cores", "LIST", takeCores(o.botCores), "the bots' cores (all cores not given to the servers)");
    cl.integer("--port-base", "P", o.portBase, 0, 65000, "node n listens on P+n (default: free ports)");
    cl.integer("--redis-port", "P", o.redisPort, 0, 65000, "Redis shard i listens on P+i (default: free ports)");
    cl.integer("--old-client", "0|1", oldClient, 0, 1,
               "bots move in three messages and get their own setProps back, as clients did before");
    if (auto outcome = cl.parse(argc, argv); !outcome.proceed) {
        return outcome.exitCode;
    }
    o.trade = trade != 0 || tradeRecords != 0;
    o.tradeRecords = tradeRecords != 0;
    o.splitPairs = splitPairs != 0;
    o.oldClient = oldClient != 0;
    o.connections = std::clamp(o.connections, 2, 60000) & ~1;
    o.perAddress = std::clamp(o.perAddress, 1, 60);
    o.limitSeconds = std::clamp(o.limitSeconds, 5, 900);
    o.rate = std::clamp(o.rate, 0.01, 50.0);
    o.seconds = std::clamp(o.seconds, 1, 600);
    o.drainSeconds = std::clamp(o.drainSeconds, 0, 120);
    o.nodes = std::clamp(o.nodes, 0, 8);
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    if (o.threads <= 0) {
        o.threads = static_cast<int>(std::min(14u, cores - 1));
    }
    if (o.roomd.empty()) {
        auto self = std::filesystem::canonical("/proc/self/exe").parent_path();
        o.roomd = (self / "tavrin-roomd").string();
        if (!std::filesystem::exists(o.roomd)) {
            o.roomd = (self.parent_path() / "tavrin-roomd").string();
        }
    }
    raiseDescriptorLimit(static_cast<rlim_t>(o.connections) + 4096);
    {
        // This side holds one descriptor per connection (the server likewise,
        // in its own process); where the limit cannot be raised the run is
        // cut to fit it.
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        int fit = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 1u << 20)) - 200 -
                  4 * o.threads;
        if (o.connections > fit) {
            std::printf("note: descriptor limit %llu: %d connections instead of %d\n",
                        static_cast<unsigned long long>(lim.rlim_cur), fit & ~1, o.connections);
            o.connections = fit & ~1;
        }
    }
    auto deadline = Clock::now() + std::chrono::seconds(o.limitSeconds);
    gToDrop = o.injectLoss;
    gTradeProofs = o.tradeRecords;
    gOldClient = o.oldClient;
    // Each server's trade records, when asked for.
    std::vector<std::filesystem::path> recordFiles;
    const auto withRecords = [&](std::vector<std::string> args) {
        if (!o.tradeRecords) return args;
        recordFiles.push_back(std::filesystem::temp_directory_path() /
                              ("roomload-trades-" + std::to_string(getpid()) + "-" +
                               std::to_string(recordFiles.size()) + ".db"));
        args.insert(args.end(), {"--trade-records", recordFiles.back().string()});
        return args;
    };
    const auto removeRecords = [&] {
        for (const auto& f : recordFiles)
            for (const char* end : {"", "-wal", "-shm"})
                std::filesystem::remove(f.string() + end);
    };

    // A fresh key for this run only.
    auto keyFile =
        std::filesystem::temp_directory_path() / ("roomload-key-" + std::to_string(getpid()));
    std::string key;
    {
        std::random_device rd;
        char hex[] = "0123456789abcdef";
        for (int i = 0; i < 32; ++i)
            key += hex[rd() % 16];
        std::ofstream(keyFile) << key << "\n";
    }

    // The servers: one alone on core 0, or o.nodes nodes on cores 0..n-1
    // sharing a redis-server of the run's own on core n. The bots run on the
    // cores after them.
    std::string perAddress = std::to_string(o.perAddress);
    std::vector<std::string> common{"--port", "0", "--app-key-file", keyFile.string(),
                                    "--max-per-address", perAddress, "--max-rooms-per-lobby",
                                    "100000"};
    std::vector<Process> servers;
    std::vector<Process> redises;
    const int nodeCount = std::max(1, o.nodes);
    const int redisCount = o.nodes > 0 ? o.redisShards : 0;
    std::vector<int> serverCores = o.serverCores;
    for (int c = 0; static_cast<int>(serverCores.size()) < nodeCount + redisCount; ++c) {
        if (std::find(serverCores.begin(), serverCores.end(), c) == serverCores.end()) {
            serverCores.push_back(c); // more processes than cores given: the next free ones
        }
    }
    auto coreOf = [&](int i) { return serverCores[static_cast<std::size_t>(i)]; };
    auto portOf = [&](int n) {
        return o.portBase > 0 ? std::to_string(o.portBase + n) : std::string("0");
    };
    std::vector<unsigned short> redisPorts;
    if (o.nodes > 0) {
        std::string shards;
        for (int r = 0; r < redisCount; ++r) {
            unsigned short port = o.redisPort > 0 ? static_cast<unsigned short>(o.redisPort + r)
                                                  : freePort();
            redisPorts.push_back(port);
            redises.push_back(startProcess(
                "redis-server",
                {"--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                 "--appendonly", "no", "--loglevel", "warning"},
                coreOf(nodeCount + r), false));
            shards += (shards.empty() ? "127.0.0.1:" : ",127.0.0.1:") + std::to_string(port);
        }
        for (unsigned short port : redisPorts) {
            if (!waitForPort(port)) {
                std::cerr << "roomload: redis-server did not start (is it installed?)\n";
                stopAll(redises);
                std::filesystem::remove(keyFile);
                return 1;
            }
        }
        for (int n = 0; n < o.nodes; ++n) {
            auto args = common;
            args[1] = portOf(n);
            args.insert(args.end(), {"--redis", shards, "--node-id", "node" + std::to_string(n + 1)});
            servers.push_back(startProcess(o.roomd, withRecords(args), coreOf(n), true));
        }
    } else {
        auto args = common;
        args[1] = portOf(0);
        servers.push_back(startProcess(o.roomd, withRecords(args), coreOf(0), true));
    }
    std::vector<int> botCores = o.botCores;
    if (botCores.empty()) {
        for (int c = 0; c < static_cast<int>(cores); ++c) {
            if (std::find(serverCores.begin(), serverCores.end(), c) == serverCores.end()) {
                botCores.push_back(c);
            }
        }
    }
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (int c : botCores)
        CPU_SET(c, &rest);
    sched_setaffinity(0, sizeof(rest), &rest);
    for (const Process& p : servers) {
        if (p.port == 0) {
            std::cerr << "roomload: tavrin-roomd did not start (" << o.roomd << ")\n";
            servers.insert(servers.end(), redises.begin(), redises.end());
            stopAll(servers);
            std::filesystem::remove(keyFile);
            removeRecords();
            return 1;
        }
    }
    std::vector<tcp::endpoint> endpoints;
    for (const Process& p : servers) {
        endpoints.emplace_back(asio::ip::make_address("127.0.0.1"), p.port);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t baseKb = rssKb(servers);

    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < o.threads; ++t) {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->rate = o.rate;
        workers.back()->trade = o.trade;
    }
    // Source addresses 127.1.x.y, perAddress each.
    for (int i = 0; i < o.connections; ++i) {
        Worker& w = *workers[static_cast<std::size_t>(i % o.threads)];
        int addr = i / o.perAddress;
        std::string from =
            "127.1." + std::to_string(addr / 250) + "." + std::to_string(addr % 250 + 1);
        w.bots.push_back(std::make_shared<Bot>(w, i, from));
        if (o.lobbies > 1) {
            w.bots.back()->lobby = "loadLobby" + std::to_string((i / 2) % o.lobbies);
        }
        std::size_t node = static_cast<std::size_t>(i);
        if (o.splitPairs) {
            // Pair k is players 2k and 2k+1: they meet only each other, and
            // start on neighbouring nodes, so the second to ask is always moved.
            w.bots.back()->lobby = "pair" + std::to_string(i / 2);
            node = static_cast<std::size_t>(i / 2 + i % 2);
        }
        w.bots.back()->home = endpoints[node % endpoints.size()];
    }
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& w : workers) {
        guards.emplace_back(w->io.get_executor());
        w->thread = std::thread([wp = w.get()] { wp->io.run(); });
    }

    // 1. Connections, a few dozen handshakes in flight per thread.
    auto t0 = Clock::now();
    for (auto& w : workers) {
        w->key = key;
        asio::post(w->io, [wp = w.get()] { wp->connectMore(64); });
    }
    bool ok = waitFor(gConnected, o.connections, deadline, "connecting");
    double connectS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::size_t connectedKb = rssKb(servers);

    // 2. Pairing: every player asks joinOrCreate; the server pairs them.
    auto t1 = Clock::now();
    double joinCpuBefore = cpuSeconds(servers);
    double redisCpuBefore = cpuSeconds(redises);
    SyscallCount syscalls;
    std::int64_t receivedBefore = gReceived.load();
    if (ok && !o.perf.empty()) {
        syscalls = countSyscalls(o.perf, servers);
        t1 = Clock::now();
        joinCpuBefore = cpuSeconds(servers);
        redisCpuBefore = cpuSeconds(redises);
    }
    if (ok) {
        for (auto& w : workers) {
            // A bounded number of requests on the way per thread: more only
            // queue up at the servers and slow the players sent between nodes.
            asio::post(w->io, [wp = w.get(), n = o.joinsInFlight] { wp->joinMore(n); });
        }
        ok = waitFor(gPaired, o.connections, deadline, "pairing");
    }
    double joinS = std::chrono::duration<double>(Clock::now() - t1).count();
    double joinCpu = cpuSeconds(servers) - joinCpuBefore;
    double redisJoinCpu = cpuSeconds(redises) - redisCpuBefore;
    std::size_t joinedKb = rssKb(servers);
    std::int64_t sentWhilePairing = gReceived.load() - receivedBefore;
    auto [pairingSyscalls, pairingWrites] = stopCount(syscalls);

    // 3. Exchange at the matched rate, then the wait for what is on its way.
    auto t2 = Clock::now();
    double cpuBefore = cpuSeconds(servers);
    // One update each period of the exchange, all due within --seconds.
    const int updatesEach = static_cast<int>(std::floor(o.rate * o.seconds + 1e-9));
    if (ok) {
        for (auto& w : workers) {
            asio::post(w->io, [wp = w.get(), t2, updatesEach] {
                for (auto& b : wp->bots)
                    b->beginExchange(t2, updatesEach);
            });
        }
        ok = waitFor(gFinished, o.connections, deadline, "exchanging");
    }
    double exchangeS = std::chrono::duration<double>(Clock::now() - t2).count();
    double exchangeCpu = cpuSeconds(servers) - cpuBefore;
    std::size_t exchangeKb = rssKb(servers);
    auto drainUntil = std::min(deadline, Clock::now() + std::chrono::seconds(o.drainSeconds));
    // Deliveries ignored on purpose never come: the wait is for the rest.
    while (gDelivered.load() + gDropped.load() < gExpected.load() && Clock::now() < drainUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::int64_t expected = gExpected.load();
    std::int64_t delivered = gDelivered.load();
    std::int64_t lost = expected - delivered;
    // Taken before the server stops: its shutdown closes every connection.
    int lostConnections = gLost.load();
    int held = gConnected.load() - lostConnections;

    for (const Process& p : servers) {
        kill(p.pid, SIGTERM);
    }
    for (auto& g : guards)
        g.reset();
    for (auto& w : workers) {
        asio::post(w->io, [wp = w.get()] { wp->io.stop(); });
        w->thread.join();
    }
    bool clean = true;
    for (const Process& p : servers) {
        int status = 0;
        waitpid(p.pid, &status, 0);
        clean = clean && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (!redises.empty()) {
        stopAll(redises);
    }
    std::filesystem::remove(keyFile);
    removeRecords();

    std::vector<std::uint32_t> fanout, joins, moved;
    for (auto& w : workers) {
        moved.insert(moved.end(), w->movedJoinUs.begin(), w->movedJoinUs.end());
        fanout.insert(fanout.end(), w->fanoutUs.begin(), w->fanoutUs.end());
        joins.insert(joins.end(), w->joinUs.begin(), w->joinUs.end());
    }
    double joinsPerS = gJoined.load() / std::max(joinS, 1e-9);
    double p50 = percentile(fanout, 0.5) / 1000.0;
    double p99 = percentile(fanout, 0.99) / 1000.0;
    if (o.nodes > 0) {
        std::printf("servers                 %d nodes over %d Redis; %d players sent to another node\n",
                    o.nodes, redisCount, gRedirects.load());
    } else {
        std::printf("servers                 one, alone\n");
    }
    {
        std::vector<int> nodeCores(serverCores.begin(), serverCores.begin() + nodeCount);
        std::vector<int> redisCores(serverCores.begin() + nodeCount,
                                    serverCores.begin() + nodeCount + redisCount);
        std::string ports;
        for (const Process& p : servers) {
            ports += (ports.empty() ? "" : ",") + std::to_string(p.port);
        }
        std::string rports;
        for (unsigned short p : redisPorts) {
            rports += (rports.empty() ? "" : ",") + std::to_string(p);
        }
        std::printf("placement               servers on cores %s (ports %s)", coreList(nodeCores).c_str(),
                    ports.c_str());
        if (redisCount > 0) {
            std::printf(", Redis on %s (ports %s)", coreList(redisCores).c_str(), rports.c_str());
        }
        std::printf(", bots on %s (%d threads)\n", coreList(botCores).c_str(), o.threads);
    }
    std::printf("client                  %s\n", o.oldClient ? "old: three-message move, own setProps sent back"
                                                         : "one-message move, no own setProps back");
    std::printf("connections requested   %d\n", o.connections);
    std::printf("connections held        %d (lost %d)\n", held, lostConnections);
    std::printf("connect phase           %.2f s (%.0f connections/s)\n", connectS,
                o.connections / connectS);
    std::printf("joins                   %d in %.2f s: %.0f joins/s (joinOrCreate)\n",
                gJoined.load(), joinS, joinsPerS);
    std::printf("CPU while pairing       servers %.0f%% of one core together, Redis %.0f%% "
                "(%.1f us of Redis CPU a join)\n",
                100.0 * joinCpu / joinS, 100.0 * redisJoinCpu / joinS,
                1e6 * redisJoinCpu / std::max(1, gJoined.load()));
    std::printf("joins per server CPU-s  %.0f\n", gJoined.load() / std::max(1e-9, joinCpu));
    if (!o.perf.empty()) {
        if (pairingSyscalls < 0) {
            std::printf("system calls            not counted (%s stat failed)\n", o.perf.c_str());
        } else {
            double per = static_cast<double>(std::max<std::int64_t>(1, sentWhilePairing));
            std::printf("system calls, pairing   %lld for %lld messages sent: %.3f a message "
                        "(writes %lld: %.3f a message)\n",
                        pairingSyscalls, static_cast<long long>(sentWhilePairing),
                        pairingSyscalls / per, pairingWrites, pairingWrites / per);
        }
    }
    std::printf("join latency            p50 %.2f ms, p99 %.2f ms\n",
                percentile(joins, 0.5) / 1000.0, percentile(joins, 0.99) / 1000.0);
    if (!moved.empty()) {
        std::printf("  of players moved      p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    percentile(moved, 0.5) / 1000.0, percentile(moved, 0.99) / 1000.0,
                    percentile(moved, 1.0) / 1000.0);
    }
    std::printf("exchange                %.2f updates per client per second for %d s "
                "(%.0f updates/s in, %.0f messages/s out)\n",
                o.rate, o.seconds, o.connections * o.rate, 2 * o.connections * o.rate);
    std::printf("deliveries              %lld expected, %lld delivered, %lld lost\n",
                static_cast<long long>(expected), static_cast<long long>(delivered),
                static_cast<long long>(lost));
    std::printf("fan-out latency         p50 %.3f ms, p99 %.3f ms\n", p50, p99);
    if (o.trade) {
        std::printf("trades                  %lld committed: %.0f trades/s over %d rooms\n",
                    static_cast<long long>(gTrades.load()),
                    gTrades.load() / std::max(exchangeS, 1e-9), o.connections / 2);
        std::printf("trades per server core  %.0f trades/s per core-second of the server\n",
                    gTrades.load() / std::max(exchangeCpu, 1e-9));
    }
    std::printf("server CPU in exchange  %.0f%% of one core (all nodes together)\n",
                100.0 * exchangeCpu / exchangeS);
    std::printf("server memory (RSS)     base %zu KiB, connected %zu KiB, in rooms %zu KiB, "
                "after the exchange %zu KiB\n",
                baseKb, connectedKb, joinedKb, exchangeKb);
    std::printf("memory per connection   %.2f KiB (connected), %.2f KiB (in rooms)\n",
                (double)(connectedKb - baseKb) / o.connections,
                (double)(joinedKb - baseKb) / o.connections);
    std::printf("server exit             %s\n",
                clean ? "clean" : "not clean");
    // One line in the form the notes keep.
    std::printf("| %d | %.0f | %.3f | %.3f | %.1f | %lld |\n", o.connections, joinsPerS, p50, p99,
                std::max(joinedKb, exchangeKb) / 1024.0, static_cast<long long>(lost));
    return ok && held == o.connections && lost == 0 ? 0 : 1;
}
