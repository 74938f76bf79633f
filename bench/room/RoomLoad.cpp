// tavrin-roomload: load test of tavrin-roomd on loopback. Starts the server
// (pinned to one core), opens N connections from several 127.x addresses,
// pairs them into rooms of two (one creates, the other random-joins), lets
// every member exchange property updates and remote calls, and reports
// connections held, joins a second, fan-out latency p50/p99 and server
// memory per connection. Bounded in count and time; stops by itself.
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
#include <cstdio>
#include <cstdlib>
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
    int rounds = 3;
    int intervalMs = 5000;
    int perAddress = 50;
    int limitSeconds = 180;
    std::string roomd;
};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::atomic<int> gConnected{0};
std::atomic<int> gJoined{0};
std::atomic<int> gFinished{0};
std::atomic<int> gLost{0};

struct Worker;

// One simulated player.
struct Bot : std::enable_shared_from_this<Bot> {
    Bot(Worker& w, int index, std::string from) : worker(w), index(index), from(std::move(from)) {}

    void connect(tcp::endpoint server, std::string key);
    void lostWhileConnecting(beast::error_code ec);
    void create();
    void joinRandom();
    void beginExchange();
    void read();
    void onMessage(const json& msg);
    void sendRound();
    void send(std::string text);
    void writeNext();

    Worker& worker;
    int index;
    std::string from;
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    std::vector<std::shared_ptr<std::string>> queue;
    bool writing = false;
    bool alive = false;
    int actor = 0;
    int peerActor = 0;
    bool inFullRoom = false;
    int sent = 0;
    std::shared_ptr<Bot> partner; // the random-joining half of a pair (on the creator)
    std::unique_ptr<asio::steady_timer> timer;
    std::int64_t joinStartNs = 0;
};

struct Worker {
    asio::io_context io{1};
    std::vector<std::shared_ptr<Bot>> bots;
    std::vector<std::uint32_t> fanoutUs;
    std::vector<std::uint32_t> joinUs;
    std::size_t nextPair = 0;
    std::size_t nextConnect = 0;
    tcp::endpoint server;
    std::string key;

    // Keeps a bounded number of handshakes in flight so the listen queue never overflows.
    void connectMore(int count) {
        while (count-- > 0 && nextConnect < bots.size()) {
            bots[nextConnect++]->connect(server, key);
        }
    }
    int rounds = 5;
    int intervalMs = 1000;
    std::thread thread;
    int pairsInFlight = 0;

    void startPairs(int count) {
        while (count-- > 0 && nextPair * 2 + 1 < bots.size()) {
            auto& a = bots[nextPair * 2];
            a->partner = bots[nextPair * 2 + 1];
            ++nextPair;
            ++pairsInFlight;
            a->create();
        }
    }
};

void Bot::connect(tcp::endpoint server, std::string key) {
    ws = std::make_unique<websocket::stream<beast::tcp_stream>>(worker.io);
    auto& sock = beast::get_lowest_layer(*ws).socket();
    beast::error_code ec;
    sock.open(tcp::v4(), ec);
    sock.bind({asio::ip::make_address(from), 0}, ec);
    if (ec) {
        lostWhileConnecting(ec);
        return;
    }
    auto self = shared_from_this();
    beast::get_lowest_layer(*ws).async_connect(server, [self, key](beast::error_code e) {
        if (e) {
            self->lostWhileConnecting(e);
            return;
        }
        beast::error_code ignore;
        beast::get_lowest_layer(*self->ws).socket().set_option(tcp::no_delay(true), ignore);
        self->ws->async_handshake("127.0.0.1", "/", [self, key](beast::error_code e2) {
            if (e2) {
                self->lostWhileConnecting(e2);
                return;
            }
            self->ws->text(true);
            self->alive = true;
            self->send(json{{"op", "hello"},
                            {"appKey", key},
                            {"version", "load"},
                            {"nickname", "bot" + std::to_string(self->index)}}
                           .dump());
            self->send(R"({"op":"joinLobby","lobby":"loadLobby"})");
            self->read();
        });
    });
}

void Bot::lostWhileConnecting(beast::error_code ec) {
    if (++gLost <= 5) {
        std::fprintf(stderr, "roomload: connection %d from %s failed: %s\n", index, from.c_str(),
                     ec.message().c_str());
    }
    worker.connectMore(1);
}

void Bot::create() {
    joinStartNs = nowNs();
    send(json{
        {"op", "create"},
        {"name", "p" + std::to_string(index)},
        {"maxMembers", 2},
        {"emptyTtlMs",
         0}}.dump());
}

void Bot::joinRandom() {
    joinStartNs = nowNs();
    send(R"({"op":"joinRandom"})");
}

void Bot::read() {
    auto self = shared_from_this();
    ws->async_read(buffer, [self](beast::error_code ec, std::size_t) {
        if (ec) {
            if (self->alive) {
                self->alive = false;
                ++gLost;
            }
            return;
        }
        json msg = json::parse(beast::buffers_to_string(self->buffer.cdata()), nullptr, false);
        self->buffer.consume(self->buffer.size());
        self->onMessage(msg);
        self->read();
    });
}

void Bot::onMessage(const json& msg) {
    const std::string op = msg.value("op", "");
    if (op == "lobbyJoined") {
        ++gConnected;
        worker.connectMore(1);
    } else if (op == "joined") {
        worker.joinUs.push_back(static_cast<std::uint32_t>((nowNs() - joinStartNs) / 1000));
        actor = msg.value("you", 0);
        ++gJoined;
        if (msg["members"].size() == 2) {
            peerActor = msg["members"][0].value("actor", 0);
            inFullRoom = true;
        }
        if (partner) {
            partner->joinRandom(); // the creator waits; now its partner may come
            partner.reset();
        }
    } else if (op == "memberEntered") {
        peerActor = msg["member"].value("actor", 0);
        inFullRoom = true;
        --worker.pairsInFlight;
        worker.startPairs(1); // a pair is complete: start the next one
    } else if (op == "memberProps" || op == "call") {
        int sender = msg.value("actor", 0);
        if (sender != actor) {
            std::int64_t t = op == "call" ? msg["args"][0].get<std::int64_t>()
                                          : msg["changed"]["t"].get<std::int64_t>();
            worker.fanoutUs.push_back(static_cast<std::uint32_t>((nowNs() - t) / 1000));
        }
    } else if (op == "error" || op == "joinRandomFailed") {
        std::fprintf(stderr, "roomload: bot %d got %s\n", index, msg.dump().c_str());
    }
}

void Bot::beginExchange() {
    if (!alive || !inFullRoom) {
        ++gFinished;
        return;
    }
    timer = std::make_unique<asio::steady_timer>(worker.io);
    // Spread the first round over one interval so the load is even.
    static thread_local std::mt19937 rng{std::random_device{}()};
    timer->expires_after(std::chrono::milliseconds(rng() % std::max(1, worker.intervalMs)));
    auto self = shared_from_this();
    timer->async_wait([self](beast::error_code ec) {
        if (!ec) {
            self->sendRound();
        }
    });
}

void Bot::sendRound() {
    if (!alive) {
        ++gFinished;
        return;
    }
    std::int64_t t = nowNs();
    send(json{{"op", "setProps"}, {"props", {{"t", t}, {"round", sent}}}}.dump());
    send(json{{"op", "call"}, {"name", "tick"}, {"args", {t}}}.dump());
    if (++sent >= worker.rounds) {
        ++gFinished;
        return;
    }
    timer->expires_after(std::chrono::milliseconds(worker.intervalMs));
    auto self = shared_from_this();
    timer->async_wait([self](beast::error_code ec) {
        if (!ec) {
            self->sendRound();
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
    if (queue.empty() || !ws) {
        return;
    }
    writing = true;
    auto text = queue.front();
    queue.erase(queue.begin());
    auto self = shared_from_this();
    ws->async_write(asio::buffer(*text), [self, text](beast::error_code ec, std::size_t) {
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
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--connections")
            o.connections = std::atoi(next().c_str());
        else if (a == "--threads")
            o.threads = std::atoi(next().c_str());
        else if (a == "--rounds")
            o.rounds = std::atoi(next().c_str());
        else if (a == "--interval-ms")
            o.intervalMs = std::atoi(next().c_str());
        else if (a == "--per-address")
            o.perAddress = std::atoi(next().c_str());
        else if (a == "--limit-seconds")
            o.limitSeconds = std::atoi(next().c_str());
        else if (a == "--roomd")
            o.roomd = next();
        else {
            std::cerr << "usage: tavrin-roomload [--connections N] [--threads N] [--rounds N]\n"
                         "       [--interval-ms N] [--per-address N] [--limit-seconds N]\n"
                         "       [--roomd PATH]\n";
            return 2;
        }
    }
    o.connections = std::clamp(o.connections, 2, 60000) & ~1;
    o.perAddress = std::clamp(o.perAddress, 1, 60);
    o.limitSeconds = std::clamp(o.limitSeconds, 5, 600);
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
    raiseDescriptorLimit(static_cast<rlim_t>(o.connections) * 2 + 4096);
    {
        // Each side holds one descriptor per connection; where the hard limit
        // cannot be raised (no CAP_SYS_RESOURCE) the run is cut to fit it.
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        int fit = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 1u << 20)) - 200;
        if (o.connections > fit) {
            std::printf("note: descriptor limit %llu: %d connections instead of %d\n",
                        static_cast<unsigned long long>(lim.rlim_cur), fit & ~1, o.connections);
            o.connections = fit & ~1;
        }
    }
    auto deadline = Clock::now() + std::chrono::seconds(o.limitSeconds);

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

    int out[2];
    if (pipe(out) != 0) {
        return 1;
    }
    std::string perAddress = std::to_string(o.perAddress);
    pid_t server = fork();
    if (server == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(o.roomd.c_str(), o.roomd.c_str(), "--port", "0", "--app-key-file", keyFile.c_str(),
              "--max-per-address", perAddress.c_str(), "--max-rooms-per-lobby", "100000",
              static_cast<char*>(nullptr));
        std::perror("exec tavrin-roomd");
        _exit(127);
    }
    close(out[1]);
    // The server on core 0 alone; the bots everywhere else.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(server, sizeof(one), &one);
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (unsigned c = 1; c < cores; ++c)
        CPU_SET(c, &rest);
    sched_setaffinity(0, sizeof(rest), &rest);

    std::string banner;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n')
        banner += ch;
    auto colon = banner.rfind(':');
    if (colon == std::string::npos) {
        std::cerr << "roomload: tavrin-roomd did not start (" << o.roomd << ")\n";
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        std::filesystem::remove(keyFile);
        return 1;
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                           static_cast<unsigned short>(std::atoi(banner.c_str() + colon + 1)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t baseKb = rssKb(server);

    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < o.threads; ++t) {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->rounds = o.rounds;
        workers.back()->intervalMs = o.intervalMs;
    }
    // Pairs stay on one thread; source addresses 127.1.x.y, perAddress each.
    for (int i = 0; i < o.connections; ++i) {
        int pair = i / 2;
        Worker& w = *workers[static_cast<std::size_t>(pair % o.threads)];
        int addr = i / o.perAddress;
        std::string from =
            "127.1." + std::to_string(addr / 250) + "." + std::to_string(addr % 250 + 1);
        w.bots.push_back(std::make_shared<Bot>(w, i, from));
    }
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& w : workers) {
        guards.emplace_back(w->io.get_executor());
        w->thread = std::thread([wp = w.get()] { wp->io.run(); });
    }

    // 1. Connections, a few hundred in flight per thread.
    auto t0 = Clock::now();
    for (auto& w : workers) {
        w->server = endpoint;
        w->key = key;
        asio::post(w->io, [wp = w.get()] { wp->connectMore(64); });
    }
    bool ok = waitFor(gConnected, o.connections, deadline, "connecting");
    double connectS = std::chrono::duration<double>(Clock::now() - t0).count();
    std::size_t connectedKb = rssKb(server);

    // 2. Pairing: each creator makes a room, then its partner random-joins.
    auto t1 = Clock::now();
    if (ok) {
        for (auto& w : workers) {
            asio::post(w->io, [wp = w.get()] { wp->startPairs(32); });
        }
        ok = waitFor(gJoined, o.connections, deadline, "joining");
    }
    double joinS = std::chrono::duration<double>(Clock::now() - t1).count();
    std::size_t joinedKb = rssKb(server);

    // 3. Exchange: every member publishes properties and calls each interval.
    auto t2 = Clock::now();
    double cpuBefore = cpuSeconds(server);
    if (ok) {
        for (auto& w : workers) {
            asio::post(w->io, [wp = w.get()] {
                for (auto& b : wp->bots)
                    b->beginExchange();
            });
        }
        ok = waitFor(gFinished, o.connections, deadline, "exchanging");
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // last fan-outs
    }
    double exchangeS = std::chrono::duration<double>(Clock::now() - t2).count();
    double exchangeCpu = cpuSeconds(server) - cpuBefore;
    int held = gConnected.load() - gLost.load();

    kill(server, SIGTERM);
    for (auto& g : guards)
        g.reset();
    for (auto& w : workers) {
        asio::post(w->io, [wp = w.get()] { wp->io.stop(); });
        w->thread.join();
    }
    int status = 0;
    waitpid(server, &status, 0);
    std::filesystem::remove(keyFile);

    std::vector<std::uint32_t> fanout, joins;
    for (auto& w : workers) {
        fanout.insert(fanout.end(), w->fanoutUs.begin(), w->fanoutUs.end());
        joins.insert(joins.end(), w->joinUs.begin(), w->joinUs.end());
    }
    std::printf("connections requested   %d\n", o.connections);
    std::printf("connections held        %d (lost %d)\n", held, gLost.load());
    std::printf("connect phase           %.2f s (%.0f connections/s)\n", connectS,
                o.connections / connectS);
    std::printf("joins                   %d in %.2f s: %.0f joins/s (creates + random joins)\n",
                gJoined.load(), joinS, gJoined.load() / joinS);
    std::printf("join latency            p50 %.2f ms, p99 %.2f ms\n",
                percentile(joins, 0.5) / 1000.0, percentile(joins, 0.99) / 1000.0);
    std::printf("fan-out latency         p50 %.3f ms, p99 %.3f ms over %zu deliveries in %.1f s\n",
                percentile(fanout, 0.5) / 1000.0, percentile(fanout, 0.99) / 1000.0, fanout.size(),
                exchangeS);
    std::printf("server CPU in exchange   %.0f%% of one core\n", 100.0 * exchangeCpu / exchangeS);
    std::printf("server memory           base %zu KiB, connected %zu KiB, in rooms %zu KiB\n",
                baseKb, connectedKb, joinedKb);
    std::printf("memory per connection   %.2f KiB (connected), %.2f KiB (in rooms)\n",
                (double)(connectedKb - baseKb) / o.connections,
                (double)(joinedKb - baseKb) / o.connections);
    std::printf("server exit             %s\n",
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "clean" : "not clean");
    return ok && held == o.connections ? 0 : 1;
}
