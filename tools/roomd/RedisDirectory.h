// The cluster's shared room list in Redis: each node registers itself with
// a heartbeat and lists its rooms (lobby, visibility, openness, members,
// limit); claims of a place and of a room name run as Lua scripts, so they
// are atomic across nodes. Calls are asynchronous on the node's io_context:
// the node goes on serving its players while Redis answers, and the claims
// of many players travel together in one write (Redis answers them in
// order). When Redis cannot be reached, or answers nothing for half a
// second, the node says so once, answers "unavailable" (its own rooms go on
// working) and tries again every second; once back, it lists all its rooms
// again.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Hub.h"

struct redisAsyncContext;
struct redisReply;

namespace boost::asio {
class io_context;
}

namespace tavrin::roomd {

class RedisDirectory : public Directory {
public:
    RedisDirectory(boost::asio::io_context& io, std::string host, int port, std::string nodeId,
                   std::string publicAddress);
    ~RedisDirectory() override;
    RedisDirectory(const RedisDirectory&) = delete;
    RedisDirectory& operator=(const RedisDirectory&) = delete;

    // Called when a connection to Redis is made again after the first (to
    // list every room anew: Redis may have come back empty). Its commands
    // go out right after the connection's first, before any other.
    void setOnReconnect(std::function<void()> f) { onReconnect_ = std::move(f); }

    // Renews this node's heartbeat (which also takes the rooms of nodes
    // whose heartbeat ran out off the list) and gives up on a Redis that
    // stopped answering. Call often; the heartbeat goes out once a second.
    void heartbeat();
    // Takes this node and its rooms off the list at once (a clean stop).
    // Blocks for at most a fraction of a second; nothing is sent after it.
    void leave();

    bool available() override;
    bool mayKeepPlaces(const std::string& lobbyKey) override;
    const std::string& nodeId() const override { return nodeId_; }
    void claimRandom(const std::string& lobbyKey, Answer done) override;
    void claimByName(const std::string& lobbyKey, const std::string& name, Answer done) override;
    void joinOrRegister(const Listing& wanted, Answer done) override;
    void registerRoom(const Listing& room, Answer done) override;
    void publish(const Listing& room, const std::string& arrivedTicket = {}) override;
    void redeem(const std::string& lobbyKey, const std::string& name, const std::string& ticket,
                const std::string& holder, Answer done) override;
    void remove(const std::string& lobbyKey, const std::string& name) override;

    // Commands sent and not yet answered (tests, the load tool).
    std::size_t inFlight() const { return sent_.size(); }

    static constexpr std::int64_t kHeartbeatTtlMs = 3000;
    static constexpr std::int64_t kTicketTtlMs = 10000;
    static constexpr std::int64_t kReplyTimeoutMs = 500;

private:
    struct Pending;
    struct Watch;
    using OnReply = std::function<void(const redisReply*)>;
    // Sends the script's operation; onReply gets the answer, or null when
    // Redis could not be asked or did not answer. Never called from within.
    void command(std::vector<std::string> args, OnReply onReply = {});
    void send(std::unique_ptr<Pending> pending);
    void flush();
    bool connect();
    void lost(const std::string& why);
    void claim(const std::string& mode, const Listing& wanted, Answer done);
    std::pair<std::string, std::string> newTicket(); // (id, secret)
    static std::string randomHex(std::size_t bytes);
    void fail(OnReply onReply);

    static void onReplyThunk(redisAsyncContext* ac, void* reply, void* privdata);
    static void onConnectThunk(const redisAsyncContext* ac, int status);
    static void onDisconnectThunk(const redisAsyncContext* ac, int status);

    boost::asio::io_context& io_;
    std::string host_;
    int port_;
    std::string nodeId_;
    std::string publicAddress_;
    redisAsyncContext* ctx_ = nullptr;
    int connects_ = 0;
    bool connected_ = false;
    bool reportedDown_ = false;
    bool left_ = false;
    std::chrono::steady_clock::time_point retryAt_{};
    std::chrono::steady_clock::time_point nextBeat_{};
    // When each unanswered command went out, oldest first (Redis answers in order).
    std::deque<std::chrono::steady_clock::time_point> sent_;
    std::uint64_t tickets_ = 0;  // claims made (each claim's number, and its ticket's id)
    std::uint64_t answered_ = 0; // the last claim whose answer the hub has been given
    // When Redis last answered anything, for mayKeepPlaces().
    std::chrono::steady_clock::time_point lastAnswer_;
    std::string connection_; // this connection's id, sent with every call
    // Operations asked for in this turn of the loop, sent together.
    struct Queued {
        std::vector<std::string> args;
        OnReply onReply;
    };
    std::vector<Queued> batch_;
    static constexpr std::size_t kMaxBatch = 256;
    static constexpr std::size_t kMaxInFlight = 2;
    // Tickets of claims whose answers were lost with the connection.
    std::vector<std::string> orphans_;
    static constexpr std::size_t kMaxOrphans = 4096;
    std::function<void()> onReconnect_;
    // Cleared when the directory goes, so answers still on their way find nobody.
    std::shared_ptr<RedisDirectory*> self_;
};

} // namespace tavrin::roomd
