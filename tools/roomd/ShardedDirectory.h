// The cluster's room list over a fixed set of Redis processes (shards): a
// lobby lives on the shard a hash of its key picks, so every script of one
// lobby (claims, tickets, listings) runs on one Redis and stays atomic, and
// the lobbies spread over the shards. Every node must be given the same
// shards in the same order. Each shard is a RedisDirectory of its own: the
// node registers and beats on every shard, and a shard that cannot be
// reached answers "unavailable" for its lobbies only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RedisDirectory.h"

namespace tavrin::roomd {

class ShardedDirectory : public Directory {
public:
    // shards: (host, port) pairs, at least one.
    ShardedDirectory(boost::asio::io_context& io,
                     const std::vector<std::pair<std::string, int>>& shards, std::string nodeId,
                     std::string publicAddress);

    // Called when any shard's connection is made again after its first.
    void setOnReconnect(std::function<void()> f);
    void heartbeat();
    void leave();

    // Which shard holds the lobby: a fixed hash (FNV-1a, 64 bits) of its
    // key, modulo the number of shards.
    static std::size_t shardOf(const std::string& lobbyKey, std::size_t shards);

    // Any shard can be asked (a lobby of a shard that cannot be is answered
    // Unavailable by its own claims).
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

    std::size_t inFlight() const;

private:
    RedisDirectory& of(const std::string& lobbyKey);

    std::string nodeId_;
    std::vector<std::unique_ptr<RedisDirectory>> shards_;
};

} // namespace tavrin::roomd
