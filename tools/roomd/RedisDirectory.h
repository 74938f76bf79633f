// The cluster's shared room list in Redis: each node registers itself with
// a heartbeat and lists its rooms (lobby, visibility, openness, members,
// limit); claims of a place and of a room name run as Lua scripts, so they
// are atomic across nodes. Calls are synchronous on the node's thread with
// short timeouts: on loopback or a local network a call costs tens of
// microseconds. When Redis cannot be reached the node says so once, answers
// "unavailable" (its own rooms go on working) and tries again every second;
// once back, it lists all its rooms again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Hub.h"

struct redisContext;
struct redisReply;

namespace tavrin::roomd {

class RedisDirectory : public Directory {
public:
    RedisDirectory(std::string host, int port, std::string nodeId, std::string publicAddress);
    ~RedisDirectory() override;
    RedisDirectory(const RedisDirectory&) = delete;
    RedisDirectory& operator=(const RedisDirectory&) = delete;

    // Called when Redis is reachable again after being away (to list every room anew).
    void setOnReconnect(std::function<void()> f) { onReconnect_ = std::move(f); }

    // Renews this node's heartbeat and takes the rooms of nodes whose
    // heartbeat ran out off the list. Call often; it acts once a second.
    void heartbeat();
    // Takes this node and its rooms off the list at once (a clean stop).
    void leave();

    bool available() override;
    const std::string& nodeId() const override { return nodeId_; }
    Claim claimRandom(const std::string& lobbyKey) override;
    Claim claimByName(const std::string& lobbyKey, const std::string& name) override;
    Claim joinOrRegister(const Listing& wanted) override;
    Claim registerRoom(const Listing& room) override;
    void publish(const Listing& room, const std::string& arrivedTicket = {}) override;
    void remove(const std::string& lobbyKey, const std::string& name) override;

    static constexpr std::int64_t kHeartbeatTtlMs = 3000;
    static constexpr std::int64_t kTicketTtlMs = 10000;

private:
    // Runs a command; null (and Redis marked away) when it cannot.
    redisReply* command(const std::vector<std::string>& args);
    bool connect();
    void lost(const std::string& why);
    Claim claim(const std::string& mode, const Listing& wanted);
    std::string newTicket();

    std::string host_;
    int port_;
    std::string nodeId_;
    std::string publicAddress_;
    redisContext* ctx_ = nullptr;
    bool everUp_ = false;
    bool reportedDown_ = false;
    std::chrono::steady_clock::time_point retryAt_{};
    std::chrono::steady_clock::time_point nextBeat_{};
    std::uint64_t tickets_ = 0;
    std::function<void()> onReconnect_;
};

} // namespace tavrin::roomd
