// The room server's transport: a WebSocket listener (plain, or TLS when a
// certificate is given) on one io_context that feeds a Hub. Every socket,
// timer and hub call runs on the io_context's thread, so the hub needs no
// locks. Tests run a Server on a thread of their own on an ephemeral port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Hub.h"

namespace boost::asio {
class io_context;
}

namespace tavrin::roomd {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 7350; // 0 picks a free port
    std::string appKey;
    Limits limits;
    std::int64_t idleTimeoutMs = 30000; // no frame (pings included) for this long drops a client
    std::string tlsCertFile;            // both set: wss only
    std::string tlsKeyFile;
    // A node of a cluster: its rooms listed in Redis at redisHost:redisPort
    // under nodeId, and players sent to it at publicAddress (ws://host:port;
    // empty: ws://bindAddress:port). No redisHost: the server runs alone.
    std::string redisHost;
    int redisPort = 6379;
    // More Redis processes (host, port) after that one: the lobbies are
    // spread over all of them by a hash of the lobby (ShardedDirectory).
    // Every node of the cluster must be given the same list in the same order.
    std::vector<std::pair<std::string, int>> moreRedis;
    std::string nodeId;
    std::string publicAddress;
    // A SQLite file of the server's own for the trade outcomes, so a server
    // killed and started again on it still answers tradeOutcome for them.
    // Empty: kept in memory only, and a restart forgets them.
    std::string tradeRecordsFile;
};

class Server {
public:
    Server(boost::asio::io_context& io, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and starts accepting. Throws std::runtime_error when the address
    // cannot be bound or the TLS files cannot be read. Returns the bound port.
    std::uint16_t start();

    // Stops accepting and closes every connection with "serverShutdown".
    // Safe to call from any thread; the io_context runs out once the closes
    // have gone out.
    void shutdown();

    Hub& hub();

    // Accepts that failed for want of descriptors or memory, and the pauses
    // taken for them. Safe to read from any thread.
    struct AcceptStats {
        std::uint64_t failures = 0;
        std::uint64_t pauses = 0;
    };
    AcceptStats acceptStats() const;

    struct Impl; // public so the per-socket sessions can name it

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace tavrin::roomd
