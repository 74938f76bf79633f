// The cluster's room list in Redis. Layout (every key starts "roomd:"):
//   node:<id>        the node's public address; expires unless renewed (heartbeat)
//   nodes            the ids of the nodes listed so far
//   noderooms:<id>   the keys of a node's rooms
//   room:<n>:<L><name>  hash: node, lobby, name, visible, open, local (members
//                    there), max, seq (creation order); <n> is the length of
//                    the lobby key L, so no name can pass for another
//   room:...:res     sorted set: places kept for players sent to the room,
//                    by expiry time
//   joinable:<L>     sorted set of room names by seq: open, visible, not full
//   seq              the creation counter
#include "RedisDirectory.h"

#include <hiredis/hiredis.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace tavrin::roomd {

namespace {

// One script for every operation, so each runs atomically in Redis.
const char* const kScript = R"LUA(
local P = 'roomd:'
local TICKET_TTL = tonumber(ARGV[#ARGV])
local op = ARGV[1]
local function roomKey(L, name) return P .. 'room:' .. #L .. ':' .. L .. name end
local function alive(node) return redis.call('EXISTS', P .. 'node:' .. node) == 1 end
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local function effective(rk)
  redis.call('ZREMRANGEBYSCORE', rk .. ':res', '-inf', now)
  return tonumber(redis.call('HGET', rk, 'local') or '0') + redis.call('ZCARD', rk .. ':res')
end
local function refresh(rk, L, name)
  local h = redis.call('HMGET', rk, 'visible', 'open', 'max', 'seq')
  if h[1] == '1' and h[2] == '1' and effective(rk) < tonumber(h[3]) then
    redis.call('ZADD', P .. 'joinable:' .. L, tonumber(h[4]), name)
  else
    redis.call('ZREM', P .. 'joinable:' .. L, name)
  end
end
local function drop(rk)
  local h = redis.call('HMGET', rk, 'node', 'lobby', 'name')
  if h[1] then
    redis.call('ZREM', P .. 'joinable:' .. h[2], h[3])
    redis.call('SREM', P .. 'noderooms:' .. h[1], rk)
  end
  redis.call('DEL', rk, rk .. ':res')
end
-- Lists or updates a room of `node`; false when a live node holds the name.
local function put(node, L, name, visible, open, members, max, ticket)
  local rk = roomKey(L, name)
  local owner = redis.call('HGET', rk, 'node')
  if owner and owner ~= node then
    if alive(owner) then return false end
    drop(rk)
    owner = false
  end
  if not owner then
    redis.call('HSET', rk, 'seq', redis.call('INCR', P .. 'seq'), 'node', node, 'lobby', L,
               'name', name)
    redis.call('SADD', P .. 'noderooms:' .. node, rk)
  end
  redis.call('HSET', rk, 'visible', visible, 'open', open, 'local', members, 'max', max)
  if ticket ~= '' then redis.call('ZREM', rk .. ':res', ticket) end
  refresh(rk, L, name)
  return true
end
-- Takes one place: counted at once on the own node, kept for a while elsewhere.
local function take(L, name, self, ticket)
  local rk = roomKey(L, name)
  local h = redis.call('HMGET', rk, 'node', 'open', 'max')
  if not h[1] or not alive(h[1]) then return 'notFound' end
  if h[2] ~= '1' then return 'closed' end
  if effective(rk) >= tonumber(h[3]) then return 'full' end
  if h[1] == self then
    redis.call('HINCRBY', rk, 'local', 1)
  else
    redis.call('ZADD', rk .. ':res', now + TICKET_TTL, ticket)
  end
  refresh(rk, L, name)
  return 'ok', h[1]
end
local function answer(name, owner)
  return {'ok', name, owner, redis.call('GET', P .. 'node:' .. owner) or ''}
end

if op == 'put' then -- node L name visible open members max ticket
  return put(ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7], ARGV[8], ARGV[9]) and 1 or 0
elseif op == 'remove' then -- node L name
  local rk = roomKey(ARGV[3], ARGV[4])
  if redis.call('HGET', rk, 'node') == ARGV[2] then drop(rk) end
  return 1
elseif op == 'claim' then -- mode self L name ticket visible open max
  local mode, self, L, name, ticket = ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6]
  if mode == 'name' then
    local st, owner = take(L, name, self, ticket)
    if st ~= 'ok' then return {st} end
    return answer(name, owner)
  end
  local jk = P .. 'joinable:' .. L
  for _, n in ipairs(redis.call('ZRANGE', jk, 0, 63)) do
    local st, owner = take(L, n, self, ticket)
    if st == 'ok' then return answer(n, owner) end
    if st ~= 'full' then redis.call('ZREM', jk, n) end
  end
  if mode == 'random' then return {'none'} end
  if put(self, L, name, ARGV[7], ARGV[8], 1, ARGV[9], '') then
    return {'registered', name, self, ''}
  end
  return {'taken'}
elseif op == 'beat' then -- node address ttl
  redis.call('SET', P .. 'node:' .. ARGV[2], ARGV[3], 'PX', ARGV[4])
  redis.call('SADD', P .. 'nodes', ARGV[2])
  local reaped = 0
  for _, id in ipairs(redis.call('SMEMBERS', P .. 'nodes')) do
    if not alive(id) then
      for _, rk in ipairs(redis.call('SMEMBERS', P .. 'noderooms:' .. id)) do
        drop(rk)
        reaped = reaped + 1
      end
      redis.call('DEL', P .. 'noderooms:' .. id)
      redis.call('SREM', P .. 'nodes', id)
    end
  end
  return reaped
elseif op == 'leave' then -- node
  redis.call('DEL', P .. 'node:' .. ARGV[2])
  for _, rk in ipairs(redis.call('SMEMBERS', P .. 'noderooms:' .. ARGV[2])) do drop(rk) end
  redis.call('DEL', P .. 'noderooms:' .. ARGV[2])
  redis.call('SREM', P .. 'nodes', ARGV[2])
  return 1
end
return redis.error_reply('unknown op ' .. op)
)LUA";

std::string flag(bool b) {
    return b ? "1" : "0";
}

std::string text(const redisReply* r) {
    return r != nullptr && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS)
               ? std::string(r->str, r->len)
               : std::string();
}

} // namespace

RedisDirectory::RedisDirectory(std::string host, int port, std::string nodeId,
                               std::string publicAddress)
    : host_(std::move(host)), port_(port), nodeId_(std::move(nodeId)),
      publicAddress_(std::move(publicAddress)) {}

RedisDirectory::~RedisDirectory() {
    if (ctx_ != nullptr) {
        redisFree(ctx_);
    }
}

bool RedisDirectory::connect() {
    timeval timeout{0, 200000};
    ctx_ = redisConnectWithTimeout(host_.c_str(), port_, timeout);
    if (ctx_ == nullptr || ctx_->err != 0) {
        lost(ctx_ != nullptr ? ctx_->errstr : "out of memory");
        return false;
    }
    redisSetTimeout(ctx_, timeout);
    auto* reply = static_cast<redisReply*>(redisCommand(ctx_, "SCRIPT LOAD %s", kScript));
    if (reply == nullptr || reply->type == REDIS_REPLY_ERROR) {
        std::string why = reply != nullptr ? text(reply) : std::string(ctx_->errstr);
        if (reply != nullptr) {
            freeReplyObject(reply);
        }
        lost(why);
        return false;
    }
    freeReplyObject(reply);
    if (reportedDown_) {
        std::fprintf(stderr, "tavrin-roomd: Redis at %s:%d is reachable again\n", host_.c_str(),
                     port_);
        reportedDown_ = false;
    }
    bool wasUp = everUp_;
    everUp_ = true;
    if (wasUp && onReconnect_) {
        onReconnect_(); // it may have come back empty
    }
    return ctx_ != nullptr;
}

void RedisDirectory::lost(const std::string& why) {
    if (ctx_ != nullptr) {
        redisFree(ctx_);
        ctx_ = nullptr;
    }
    retryAt_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    if (!reportedDown_) {
        reportedDown_ = true;
        std::fprintf(stderr,
                     "tavrin-roomd: Redis at %s:%d unreachable (%s); this node's rooms go on, "
                     "the other nodes' rooms are out of reach until it is back\n",
                     host_.c_str(), port_, why.c_str());
    }
}

bool RedisDirectory::available() {
    if (ctx_ != nullptr) {
        return true;
    }
    if (std::chrono::steady_clock::now() < retryAt_) {
        return false;
    }
    return connect();
}

redisReply* RedisDirectory::command(const std::vector<std::string>& args) {
    if (!available()) {
        return nullptr;
    }
    // Redis keeps the script loaded on connect under the SHA-1 of its text;
    // one restarted meanwhile has forgotten it, and gets it again.
    static const std::string sha = [] {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(kScript), std::strlen(kScript), digest);
        std::string hex;
        char two[3];
        for (unsigned char byte : digest) {
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        return hex;
    }();
    std::vector<std::string> full{"EVALSHA", sha, "0"};
    full.insert(full.end(), args.begin(), args.end());
    full.push_back(std::to_string(kTicketTtlMs));
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : full) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    redisReply* reply = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        reply = static_cast<redisReply*>(
            redisCommandArgv(ctx_, static_cast<int>(argv.size()), argv.data(), lens.data()));
        if (reply == nullptr) {
            lost(ctx_->errstr);
            return nullptr;
        }
        if (reply->type != REDIS_REPLY_ERROR || text(reply).rfind("NOSCRIPT", 0) != 0) {
            break;
        }
        freeReplyObject(reply);
        reply = static_cast<redisReply*>(redisCommand(ctx_, "SCRIPT LOAD %s", kScript));
        if (reply == nullptr) {
            lost(ctx_->errstr);
            return nullptr;
        }
        freeReplyObject(reply);
        reply = nullptr;
    }
    if (reply == nullptr) {
        return nullptr;
    }
    if (reply->type == REDIS_REPLY_ERROR) {
        std::fprintf(stderr, "tavrin-roomd: Redis refused a request: %s\n", text(reply).c_str());
        freeReplyObject(reply);
        return nullptr;
    }
    return reply;
}

std::string RedisDirectory::newTicket() {
    static std::mt19937_64 rng{std::random_device{}()};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llx%016llx", static_cast<unsigned long long>(++tickets_),
                  static_cast<unsigned long long>(rng()));
    return nodeId_ + "-" + buf;
}

Directory::Claim RedisDirectory::claim(const std::string& mode, const Listing& wanted) {
    Claim out;
    out.ticket = newTicket();
    redisReply* r =
        command({"claim", mode, nodeId_, wanted.lobbyKey, wanted.name, out.ticket,
                 flag(wanted.visible), flag(wanted.open), std::to_string(wanted.maxMembers)});
    if (r == nullptr) {
        return out; // Unavailable
    }
    std::string status = r->type == REDIS_REPLY_ARRAY && r->elements > 0 ? text(r->element[0]) : "";
    if (r->type == REDIS_REPLY_ARRAY && r->elements >= 4) {
        out.room = text(r->element[1]);
        out.node = text(r->element[2]);
        out.address = text(r->element[3]);
    }
    freeReplyObject(r);
    if (status == "ok") {
        out.status = Claim::Ok;
        if (out.node == nodeId_) {
            out.ticket.clear(); // counted at once, nothing kept
        }
    } else if (status == "none") {
        out.status = Claim::None;
    } else if (status == "closed") {
        out.status = Claim::Closed;
    } else if (status == "full") {
        out.status = Claim::Full;
    } else if (status == "registered") {
        out.status = Claim::Registered;
    } else if (status == "taken") {
        out.status = Claim::Taken;
    } else {
        out.status = Claim::NotFound;
    }
    return out;
}

Directory::Claim RedisDirectory::claimRandom(const std::string& lobbyKey) {
    return claim("random", Listing{lobbyKey, "", true, true, 0, 0});
}

Directory::Claim RedisDirectory::claimByName(const std::string& lobbyKey,
                                             const std::string& name) {
    return claim("name", Listing{lobbyKey, name, true, true, 0, 0});
}

Directory::Claim RedisDirectory::joinOrRegister(const Listing& wanted) {
    return claim("joinOrRegister", wanted);
}

Directory::Claim RedisDirectory::registerRoom(const Listing& room) {
    Claim out;
    redisReply* r = command({"put", nodeId_, room.lobbyKey, room.name, flag(room.visible),
                             flag(room.open), std::to_string(room.members),
                             std::to_string(room.maxMembers), ""});
    if (r == nullptr) {
        return out;
    }
    out.status = r->type == REDIS_REPLY_INTEGER && r->integer == 1 ? Claim::Registered
                                                                    : Claim::Taken;
    out.room = room.name;
    out.node = nodeId_;
    freeReplyObject(r);
    return out;
}

void RedisDirectory::publish(const Listing& room, const std::string& arrivedTicket) {
    if (redisReply* r = command({"put", nodeId_, room.lobbyKey, room.name, flag(room.visible),
                                 flag(room.open), std::to_string(room.members),
                                 std::to_string(room.maxMembers), arrivedTicket})) {
        freeReplyObject(r);
    }
}

void RedisDirectory::remove(const std::string& lobbyKey, const std::string& name) {
    if (redisReply* r = command({"remove", nodeId_, lobbyKey, name})) {
        freeReplyObject(r);
    }
}

void RedisDirectory::heartbeat() {
    auto now = std::chrono::steady_clock::now();
    if (now < nextBeat_) {
        return;
    }
    nextBeat_ = now + std::chrono::seconds(1);
    if (redisReply* r =
            command({"beat", nodeId_, publicAddress_, std::to_string(kHeartbeatTtlMs)})) {
        freeReplyObject(r);
    }
}

void RedisDirectory::leave() {
    if (redisReply* r = command({"leave", nodeId_})) {
        freeReplyObject(r);
    }
}

} // namespace tavrin::roomd
