/*
 * Spreads a room directory over several Redis connections by forwarding each call. Calls about one
 * lobby hash its key to an index in shards_ and go to that shard alone, with the answer callback
 * handed on, so replies don't pass back through here. Calls about the node itself go to every
 * shard in turn. The shard list is filled in the constructor and not changed afterwards, which
 * keeps a key on the same shard for the object's lifetime.
 */
#include "ShardedDirectory.h"

#include <stdexcept>

namespace tavrin::roomd {

ShardedDirectory::ShardedDirectory(boost::asio::io_context& io,
                                   const std::vector<std::pair<std::string, int>>& shards,
                                   std::string nodeId, std::string publicAddress)
    : nodeId_(std::move(nodeId)) {
    if (shards.empty()) {
        throw std::invalid_argument("a cluster needs at least one Redis");
    }
    // Uses nodeId_, since the parameter nodeId has already been moved from.
    for (const auto& [host, port] : shards) {
        shards_.push_back(std::make_unique<RedisDirectory>(io, host, port, nodeId_, publicAddress));
    }
}

void ShardedDirectory::setOnReconnect(std::function<void()> f) {
    for (auto& s : shards_) {
        // Passed without a move, as each later shard needs f intact too.
        s->setOnReconnect(f);
    }
}

void ShardedDirectory::heartbeat() {
    for (auto& s : shards_) {
        s->heartbeat();
    }
}

void ShardedDirectory::leave() {
    for (auto& s : shards_) {
        s->leave();
    }
}

std::size_t ShardedDirectory::shardOf(const std::string& lobbyKey, std::size_t shards) {
    std::uint64_t h = 1469598103934665603ull;
    // Unsigned bytes keep the hash the same on platforms where char is signed. With two shards
    // only the lowest bit counts: "a" (97) gives shard 0, "b" (98) shard 1.
    for (unsigned char c : lobbyKey) {
        h = (h ^ c) * 1099511628211ull;
    }
    return shards == 0 ? 0 : static_cast<std::size_t>(h % shards);
}

RedisDirectory& ShardedDirectory::of(const std::string& lobbyKey) {
    // The index is always valid because the constructor refuses an empty list.
    return *shards_[shardOf(lobbyKey, shards_.size())];
}

bool ShardedDirectory::available() {
    bool any = false;
    for (auto& s : shards_) {
        any = s->available() || any; // every shard gets its chance to reconnect
    }
    return any;
}

bool ShardedDirectory::mayKeepPlaces(const std::string& lobbyKey) {
    return of(lobbyKey).mayKeepPlaces(lobbyKey);
}

void ShardedDirectory::claimRandom(const std::string& lobbyKey, Answer done) {
    of(lobbyKey).claimRandom(lobbyKey, std::move(done));
}

void ShardedDirectory::claimByName(const std::string& lobbyKey, const std::string& name,
                                   Answer done) {
    of(lobbyKey).claimByName(lobbyKey, name, std::move(done));
}

void ShardedDirectory::joinOrRegister(const Listing& wanted, Answer done) {
    of(wanted.lobbyKey).joinOrRegister(wanted, std::move(done));
}

void ShardedDirectory::registerRoom(const Listing& room, Answer done) {
    of(room.lobbyKey).registerRoom(room, std::move(done));
}

void ShardedDirectory::publish(const Listing& room, const std::string& arrivedTicket) {
    of(room.lobbyKey).publish(room, arrivedTicket);
}

void ShardedDirectory::redeem(const std::string& lobbyKey, const std::string& name,
                              const std::string& ticket, const std::string& holder, Answer done) {
    of(lobbyKey).redeem(lobbyKey, name, ticket, holder, std::move(done));
}

void ShardedDirectory::remove(const std::string& lobbyKey, const std::string& name) {
    of(lobbyKey).remove(lobbyKey, name);
}

std::size_t ShardedDirectory::inFlight() const {
    std::size_t n = 0;
    for (const auto& s : shards_) {
        // Sums over all shards, so zero means none has anything in flight.
        n += s->inFlight();
    }
    return n;
}

} // namespace tavrin::roomd
