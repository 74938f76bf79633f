// The cluster's room list in Redis. Layout (every key starts "roomd:"):
//   node:<id>        the node's public address; expires unless renewed (heartbeat)
//   nodes            the ids of the nodes listed so far
//   noderooms:<id>   the keys of a node's rooms
//   room:<n>:<L><name>  hash: node, lobby, name, visible, open, local (members
//                    there), max, seq (creation order); <n> is the length of
//                    the lobby key L, so no name can pass for another
//   room:...:res     sorted set: places kept for players sent to the room,
//                    by expiry time
//   room:...:pend    sorted set: the room node's own claims counted in `local`
//                    whose answers the node may not have had yet, by claim
//                    number; a listing of the room drops those it has had
//   joinable:<L>     sorted set of room names by seq: open, visible, not full
//   near:<n>:<L><id> the same for the rooms of node <id> alone
//   seq              the creation counter
//   ticket:<id>      the room a kept place is in and the ticket's secret
//                    ("<room key>\n<secret>", and "\n<holder>" once a player
//                    of the room's node has shown it), for its ticket's life. A ticket
//                    given to a player is "<id>.<secret>": the id names the
//                    place (in room:...:res too), the secret (32 random bytes,
//                    as hex) proves it was given, compared in constant time.
//   conn:<id>        the node's latest connection to Redis
#include "RedisDirectory.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tavrin::roomd {

namespace {

// One script for every operation, so each runs atomically in Redis.
const char* const kScript = R"LUA(
local P = 'roomd:'
local TICKET_TTL = tonumber(ARGV[#ARGV])
local function roomKey(L, name) return P .. 'room:' .. #L .. ':' .. L .. name end
local function alive(node) return redis.call('EXISTS', P .. 'node:' .. node) == 1 end
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local function joinableKey(L) return P .. 'joinable:' .. L end
local function nearKey(L, node) return P .. 'near:' .. #L .. ':' .. L .. node end
-- The places kept in a room for players on their way, the run out ones dropped.
local function kept(rk)
  local res = rk .. ':res'
  if redis.call('ZCARD', res) == 0 then return 0 end
  redis.call('ZREMRANGEBYSCORE', res, '-inf', now)
  return redis.call('ZCARD', res)
end
-- Lists the room among the lobby's joinable ones, or takes it off.
-- Both lists: the lobby's and the one of the room's node.
local function place(L, name, node, seq, joinable)
  if joinable then
    redis.call('ZADD', joinableKey(L), tonumber(seq), name)
    redis.call('ZADD', nearKey(L, node), tonumber(seq), name)
  else
    redis.call('ZREM', joinableKey(L), name)
    redis.call('ZREM', nearKey(L, node), name)
  end
end
local function refresh(rk, L, name)
  local h = redis.call('HMGET', rk, 'visible', 'open', 'max', 'seq', 'local', 'node')
  place(L, name, h[6], h[4], h[1] == '1' and h[2] == '1' and
        tonumber(h[5] or '0') + kept(rk) < tonumber(h[3]))
end
local function drop(rk)
  local h = redis.call('HMGET', rk, 'node', 'lobby', 'name')
  if h[1] then
    redis.call('ZREM', joinableKey(h[2]), h[3])
    redis.call('ZREM', nearKey(h[2], h[1]), h[3])
    redis.call('SREM', P .. 'noderooms:' .. h[1], rk)
  end
  redis.call('DEL', rk, rk .. ':res', rk .. ':pend')
end
-- The node's own claims of places in the room after claim number `upTo`:
-- counted in `local` by the claim, not yet among the members the node lists.
local function pending(rk, upTo)
  local pend = rk .. ':pend'
  if upTo == '' or redis.call('ZCARD', pend) == 0 then return 0 end
  redis.call('ZREMRANGEBYSCORE', pend, '-inf', tonumber(upTo))
  return redis.call('ZCARD', pend)
end
-- Lists or updates a room of `node`; false when a live node holds the name.
-- members: the players in it when the node sent this; upTo: the last of the
-- node's claims whose answer it had handled then (its later ones still count).
local function put(node, L, name, visible, open, members, max, ticket, upTo)
  local rk = roomKey(L, name)
  local h = redis.call('HMGET', rk, 'node', 'seq')
  local owner, seq = h[1], h[2]
  if owner and owner ~= node then
    if alive(owner) then return false end
    drop(rk)
    owner = false
  end
  local open_ = visible == '1' and open == '1'
  if not owner then
    seq = redis.call('INCR', P .. 'seq')
    redis.call('HSET', rk, 'seq', seq, 'node', node, 'lobby', L, 'name', name, 'visible',
               visible, 'open', open, 'local', members, 'max', max)
    redis.call('SADD', P .. 'noderooms:' .. node, rk)
    place(L, name, node, seq, open_ and tonumber(members) < tonumber(max)) -- nothing kept yet
    return true
  end
  local count = tonumber(members) + pending(rk, upTo or '')
  redis.call('HSET', rk, 'visible', visible, 'open', open, 'local', count, 'max', max)
  if ticket ~= '' then redis.call('ZREM', rk .. ':res', ticket) end
  place(L, name, node, seq, open_ and count + kept(rk) < tonumber(max))
  return true
end
-- Whether two texts are equal, in a time that does not depend on where they differ.
local function same(x, y)
  if #x ~= #y then return false end
  local d = 0
  for i = 1, #x do d = bit.bor(d, bit.bxor(string.byte(x, i), string.byte(y, i))) end
  return d == 0
end
-- Takes one place: counted at once on the own node (as claim number `claimNo`
-- until the node lists the player), kept for a while elsewhere under the
-- ticket `ticket` (its id) with its secret.
-- Gives 'ok', the room's node and that node's address.
local function take(L, name, self, ticket, secret, claimNo)
  local rk = roomKey(L, name)
  local h = redis.call('HMGET', rk, 'node', 'open', 'max', 'visible', 'seq', 'local')
  if not h[1] then return 'notFound' end
  local address = '' -- the asking node is alive: it is asking
  if h[1] ~= self then
    address = redis.call('GET', P .. 'node:' .. h[1])
    if not address then return 'notFound' end
  end
  if h[2] ~= '1' then return 'closed' end
  local max = tonumber(h[3])
  local count = tonumber(h[6] or '0') + kept(rk)
  if count >= max then return 'full' end
  if h[1] == self then
    redis.call('HINCRBY', rk, 'local', 1)
    redis.call('ZADD', rk .. ':pend', tonumber(claimNo), claimNo)
  else
    redis.call('ZADD', rk .. ':res', now + TICKET_TTL, ticket)
    redis.call('SET', P .. 'ticket:' .. ticket, rk .. '\n' .. secret, 'PX', TICKET_TTL)
  end
  place(L, name, h[1], h[5], h[4] == '1' and count + 1 < max)
  return 'ok', h[1], address
end
local function answer(name, owner, address)
  return {'ok', name, owner, address}
end

-- One operation; a is its arguments, the operation's name first.
local function run(a)
  local op = a[1]
  if op == 'put' then -- node L name visible open members max ticket upTo
    return put(a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]) and 1 or 0
  elseif op == 'remove' then -- node L name
    local rk = roomKey(a[3], a[4])
    if redis.call('HGET', rk, 'node') == a[2] then drop(rk) end
    return 1
  elseif op == 'claim' then -- mode self L name ticket visible open max secret claimNo
    local mode, self, L, name, ticket, secret, claimNo = a[2], a[3], a[4], a[5], a[6], a[10], a[11]
    if mode == 'name' then
      local st, owner, address = take(L, name, self, ticket, secret, claimNo)
      if st ~= 'ok' then return {st} end
      return answer(name, owner, address)
    end
    -- The oldest room of the player's own node first (no move), then the
    -- oldest of any node.
    for _, jk in ipairs({nearKey(L, self), joinableKey(L)}) do
      for _, n in ipairs(redis.call('ZRANGE', jk, 0, 63)) do
        local st, owner, address = take(L, n, self, ticket, secret, claimNo)
        if st == 'ok' then return answer(n, owner, address) end
        if st ~= 'full' then redis.call('ZREM', jk, n) end
      end
    end
    if mode == 'random' then return {'none'} end
    if put(self, L, name, a[7], a[8], 1, a[9], '', '') then
      return {'registered', name, self, ''}
    end
    return {'taken'}
  elseif op == 'redeem' then -- L name ticket secret holder: a player arrived with it
    -- 1 when the ticket was given for this room, is alive, its secret is the
    -- one given and no other player showed it before; it is then spent on
    -- this holder (its place stays kept until the node lists the player as
    -- a member). The same holder asking again (its first answer lost with
    -- the node's connection) gets 1 again. 0 for anything else.
    local rk = roomKey(a[2], a[3])
    local tk = P .. 'ticket:' .. a[4]
    local v = redis.call('GET', tk)
    if not v then return 0 end
    local cut = string.find(v, '\n', 1, true)
    if not cut or string.sub(v, 1, cut - 1) ~= rk then return 0 end
    local rest = string.sub(v, cut + 1)
    local cut2 = string.find(rest, '\n', 1, true)
    local secret, holder = rest, nil
    if cut2 then secret, holder = string.sub(rest, 1, cut2 - 1), string.sub(rest, cut2 + 1) end
    if not same(secret, a[5]) then return 0 end
    if not redis.call('ZSCORE', rk .. ':res', a[4]) then return 0 end
    if holder then return holder == a[6] and 1 or 0 end
    redis.call('SET', tk, v .. '\n' .. a[6], 'KEEPTTL')
    return 1
  elseif op == 'release' then -- ticket... (claims whose answers were lost)
    for i = 2, #a do
      local t = a[i]
      local v = redis.call('GET', P .. 'ticket:' .. t)
      local rk = v and string.sub(v, 1, (string.find(v, '\n', 1, true) or (#v + 1)) - 1)
      if rk then
        redis.call('DEL', P .. 'ticket:' .. t)
        if redis.call('ZREM', rk .. ':res', t) == 1 then
          local h = redis.call('HMGET', rk, 'lobby', 'name')
          if h[1] then refresh(rk, h[1], h[2]) end
        end
      end
    end
    return 1
  elseif op == 'beat' then -- node address ttl
    redis.call('SET', P .. 'node:' .. a[2], a[3], 'PX', a[4])
    redis.call('SADD', P .. 'nodes', a[2])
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
    redis.call('DEL', P .. 'node:' .. a[2])
    for _, rk in ipairs(redis.call('SMEMBERS', P .. 'noderooms:' .. a[2])) do drop(rk) end
    redis.call('DEL', P .. 'noderooms:' .. a[2])
    redis.call('SREM', P .. 'nodes', a[2])
    return 1
  end
  return redis.error_reply('unknown op ' .. tostring(op))
end

-- Every call: node, connection, then one operation or a batch, and the
-- ticket life last. A node's latest connection says so first ('hello');
-- calls of an earlier one that reach Redis after it (a frozen Redis waking
-- with them) are refused, as the node has told its players they failed.
local NODE, CONN = ARGV[1], ARGV[2]
if ARGV[3] == 'hello' then
  redis.call('SET', P .. 'conn:' .. NODE, CONN)
  return 1
end
if ARGV[3] ~= 'leave' and redis.call('GET', P .. 'conn:' .. NODE) ~= CONN then
  return redis.error_reply('STALE a call of an earlier connection of this node')
end
-- Several operations in one call (count, arguments..., count, arguments...),
-- answered with one answer each, in order.
if ARGV[3] == 'batch' then
  local out, i = {}, 4
  while i < #ARGV do
    local n = tonumber(ARGV[i])
    local a = {}
    for k = 1, n do a[k] = ARGV[i + k] end
    out[#out + 1] = run(a)
    i = i + n + 1
  end
  return out
end
local a = {}
for i = 3, #ARGV - 1 do a[i - 2] = ARGV[i] end
return run(a)
)LUA";

// The script compares these fields with the string '1' and stores them as they arrive, so booleans
// have to travel in exactly this form.
std::string flag(bool b) {
    return b ? "1" : "0";
}

// Copies by length, so a value holding zero bytes stays whole. A null reply, a nil, an integer or
// an array gives an empty string, so callers need no type check of their own before comparing.
std::string text(const redisReply* r) {
    return r != nullptr && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS ||
                            r->type == REDIS_REPLY_ERROR)
               ? std::string(r->str, r->len)
               : std::string();
}

// Redis keeps the script loaded on connect under the SHA-1 of its text.
const std::string& scriptSha() {
    // Worked out on the first call and kept, since kScript never changes while the process runs.
    static const std::string sha = [] {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(kScript), std::strlen(kScript), digest);
        std::string hex;
        // Two hex digits and the terminating zero. The width in %02x keeps a leading zero: a byte
        // of 10 gives "0a", so the digest comes out at 40 characters.
        char two[3];
        for (unsigned char byte : digest) {
            std::snprintf(two, sizeof two, "%02x", byte);
            hex += two;
        }
        return hex;
    }();
    return sha;
}

using SteadyClock = std::chrono::steady_clock;

} // namespace

namespace asio = boost::asio;

// One command on its way: what to send again after a NOSCRIPT, and whom to tell.
struct RedisDirectory::Pending {
    // A shared cell holding the directory's address, not the address itself. The destructor sets
    // it to null, so an answer that comes after that can tell there is nobody left to handle it.
    std::shared_ptr<RedisDirectory*> owner;
    // Kept until the answer arrives, because a NOSCRIPT reply means sending the same words again.
    std::vector<std::string> argv; // the whole command
    OnReply onReply;
    // Limits the resend to one: a second NOSCRIPT for the same command is handled like any other
    // error.
    bool retried = false;
};

// Hooks hiredis's reads and writes into the io_context: hiredis says when it
// wants to read or write, and is told when the socket is ready for it. The
// socket stays hiredis's; it is released, never closed, here.
struct RedisDirectory::Watch : std::enable_shared_from_this<Watch> {
    // The descriptor wraps the very file descriptor hiredis uses, so it has to let go of it before
    // hiredis closes it (see cleanup below).
    Watch(asio::io_context& io, redisAsyncContext* context)
        : descriptor(io, context->c.fd), ac(context) {}
    asio::posix::stream_descriptor descriptor;
    // Null once hiredis has cleaned up. A wait may still complete after that, so each handler
    // checks this before touching the context.
    redisAsyncContext* ac;
    // The want flags say what hiredis asks for; reading and writing say that a wait is
    // outstanding. They differ after delRead or delWrite, which withdraw the wish but leave the
    // wait armed.
    bool wantRead = false, wantWrite = false, reading = false, writing = false;

    // Waits until the socket is ready for one direction and tells hiredis,
    // again and again while it still wants that direction.
    void arm(bool Watch::*waiting, bool Watch::*wanted,
             asio::posix::stream_descriptor::wait_type direction,
             void (*handle)(redisAsyncContext*)) {
        // At most one wait per direction. hiredis may ask again while one is armed, and a second
        // wait would call its handler twice for the same readiness.
        if (this->*waiting || ac == nullptr) {
            return;
        }
        this->*waiting = true;
        // The captured shared pointer keeps this Watch alive until the handler has run, even if
        // cleanup has deleted the holder in the meantime.
        descriptor.async_wait(direction, [self = shared_from_this(), waiting, wanted, direction,
                                          handle](const boost::system::error_code& ec) {
            // Cleared before the handler runs, so a request hiredis makes from inside it can arm a
            // new wait. The arm() further down then finds that wait and returns at once.
            self.get()->*waiting = false;
            // Stops on an aborted wait, on a context that has gone, and on a direction hiredis no
            // longer wants. A later addRead or addWrite starts the cycle again.
            if (ec || self->ac == nullptr || !(self.get()->*wanted)) {
                return;
            }
            handle(self->ac); // may end the context
            // Both values are read afresh, since the call above can have run cleanup or withdrawn
            // the wish.
            if (self->ac != nullptr && self.get()->*wanted) {
                self->arm(waiting, wanted, direction, handle);
            }
        });
    }
    void armRead() {
        arm(&Watch::reading, &Watch::wantRead, asio::posix::stream_descriptor::wait_read,
            &redisAsyncHandleRead);
    }
    void armWrite() {
        arm(&Watch::writing, &Watch::wantWrite, asio::posix::stream_descriptor::wait_write,
            &redisAsyncHandleWrite);
    }

    // The private data is a heap-allocated shared_ptr, not the Watch itself, so one dereference
    // leads to the pointer and get() to the object.
    static Watch& of(void* privdata) { return *static_cast<std::shared_ptr<Watch>*>(privdata)->get(); }
    static void attach(asio::io_context& io, redisAsyncContext* ac) {
        // hiredis can store only a raw pointer, so its share of the ownership lives in this
        // allocation. The cleanup hook deletes it.
        auto* holder = new std::shared_ptr<Watch>(std::make_shared<Watch>(io, ac));
        ac->ev.data = holder;
        ac->ev.addRead = [](void* p) {
            of(p).wantRead = true;
            of(p).armRead();
        };
        // Does not cancel the wait: when it completes, its handler finds the flag false and ends
        // without calling hiredis.
        ac->ev.delRead = [](void* p) { of(p).wantRead = false; };
        ac->ev.addWrite = [](void* p) {
            of(p).wantWrite = true;
            of(p).armWrite();
        };
        ac->ev.delWrite = [](void* p) { of(p).wantWrite = false; };
        // hiredis calls this while freeing the context and closes the socket afterwards. If no
        // wait is armed, deleting the holder destroys the Watch too, so w must not be used after
        // that line.
        ac->ev.cleanup = [](void* p) {
            auto* held = static_cast<std::shared_ptr<Watch>*>(p);
            Watch& w = **held;
            // Cleared first, so that handlers still to run see that the context has ended.
            w.ac = nullptr;
            w.wantRead = w.wantWrite = false;
            w.descriptor.release(); // waits still armed end with operation_aborted
            delete held;
        };
    }
};

RedisDirectory::RedisDirectory(asio::io_context& io, std::string host, int port,
                               std::string nodeId, std::string publicAddress)
    : io_(io), host_(std::move(host)), port_(port), nodeId_(std::move(nodeId)),
      publicAddress_(std::move(publicAddress)),
      lastAnswer_(SteadyClock::now()), self_(std::make_shared<RedisDirectory*>(this)) {}

RedisDirectory::~RedisDirectory() {
    *self_ = nullptr; // answers given while freeing (all null) reach nobody
    // ctx_ is cleared before the free, so the disconnect callback, which compares its context with
    // ctx_, returns early and does not start the handling of a lost connection.
    if (ctx_ != nullptr) {
        redisAsyncContext* ac = ctx_;
        ctx_ = nullptr;
        redisAsyncFree(ac);
    }
}

// hiredis reports here how the connection attempt ended. Commands may already be queued in the
// context by then, and on failure lost() sees to the ones still held in batch_.
void RedisDirectory::onConnectThunk(const redisAsyncContext* ac, int status) {
    auto* self = static_cast<RedisDirectory*>(ac->data);
    // Ignores a context that has already been dropped or replaced, so an old attempt cannot change
    // the state of the current one.
    if (self == nullptr || ac != self->ctx_) {
        return;
    }
    if (status != REDIS_OK) {
        // Must come before lost(), which would otherwise free a context that hiredis is about to
        // free itself.
        self->ctx_ = nullptr; // hiredis frees it after this call
        self->lost(ac->errstr);
        return;
    }
    self->connected_ = true;
    if (self->reportedDown_) {
        std::fprintf(stderr, "tavrin-roomd: Redis at %s:%d is reachable again\n",
                     self->host_.c_str(), self->port_);
        self->reportedDown_ = false;
    }
}

void RedisDirectory::onDisconnectThunk(const redisAsyncContext* ac, int) {
    auto* self = static_cast<RedisDirectory*>(ac->data);
    if (self == nullptr || ac != self->ctx_) {
        return; // a context this side let go of
    }
    self->ctx_ = nullptr; // hiredis frees it after this call
    // hiredis leaves the error text empty after an orderly close, hence the fallback wording.
    self->lost(ac->errstr[0] != '\0' ? ac->errstr : "the connection was closed");
}

bool RedisDirectory::connect() {
    redisAsyncContext* ac = redisAsyncConnect(host_.c_str(), port_);
    if (ac == nullptr || ac->err != 0) {
        std::string why = ac != nullptr ? ac->errstr : "out of memory";
        if (ac != nullptr) {
            redisAsyncFree(ac);
        }
        lost(why);
        return false;
    }
    ac->data = this;
    Watch::attach(io_, ac);
    redisAsyncSetConnectCallback(ac, &RedisDirectory::onConnectThunk);
    redisAsyncSetDisconnectCallback(ac, &RedisDirectory::onDisconnectThunk);
    ctx_ = ac;
    connected_ = false;
    // Commands may go out at once: hiredis writes them once the socket is
    // connected. The script comes first, so every later EVALSHA finds it.
    auto load = std::make_unique<Pending>();
    load->owner = self_;
    load->argv = {"SCRIPT", "LOAD", kScript};
    send(std::move(load));
    connection_ = randomHex(8);
    auto hello = std::make_unique<Pending>();
    hello->owner = self_;
    hello->argv = {"EVALSHA", scriptSha(), "0", nodeId_, connection_, "hello",
                   std::to_string(kTicketTtlMs)};
    send(std::move(hello));
    if (!orphans_.empty()) {
        // Claims out when the last connection was lost may have been carried
        // out before this connection's hello (a frozen Redis waking with
        // them; any later are refused): the places they kept go back.
        std::vector<std::string> release{"release"};
        release.insert(release.end(), orphans_.begin(), orphans_.end());
        orphans_.clear();
        command(std::move(release));
    }
    if (connects_++ > 0 && onReconnect_) {
        onReconnect_(); // Redis may have come back empty
    }
    return ctx_ != nullptr;
}

void RedisDirectory::lost(const std::string& why) {
    connected_ = false;
    // Set first: freeing the connection answers the players waiting on it
    // at once, and what they do next must not connect again right away.
    retryAt_ = SteadyClock::now() + std::chrono::seconds(1);
    // Every claim made so far is answered as failed: its player takes no
    // place it may have been given.
    answered_ = tickets_;
    if (ctx_ != nullptr) {
        redisAsyncContext* ac = ctx_;
        ctx_ = nullptr;
        redisAsyncFree(ac); // every command waiting gets its null answer
    }
    sent_.clear();
    for (auto& q : batch_) {
        fail(std::move(q.onReply));
    }
    batch_.clear();
    if (!reportedDown_) {
        reportedDown_ = true;
        std::fprintf(stderr,
                     "tavrin-roomd: Redis at %s:%d unreachable (%s); this node's rooms go on, "
                     "the other nodes' rooms are out of reach until it is back\n",
                     host_.c_str(), port_, why.c_str());
    }
}

bool RedisDirectory::mayKeepPlaces(const std::string&) {
    return SteadyClock::now() - lastAnswer_ <
           std::chrono::milliseconds(kHeartbeatTtlMs + kTicketTtlMs);
}

// True as soon as a context exists, even one still connecting, since hiredis holds the commands
// until the socket is ready. Calling it may itself open a connection.
bool RedisDirectory::available() {
    if (left_) {
        return false;
    }
    if (ctx_ != nullptr) {
        return true;
    }
    if (SteadyClock::now() < retryAt_) {
        return false;
    }
    return connect();
}

void RedisDirectory::onReplyThunk(redisAsyncContext*, void* reply, void* privdata) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(privdata));
    RedisDirectory* self = *pending->owner;
    if (self == nullptr) {
        return;
    }
    if (!self->sent_.empty()) {
        self->sent_.pop_front();
    }
    const auto* r = static_cast<const redisReply*>(reply);
    if (r != nullptr) {
        self->lastAnswer_ = SteadyClock::now();
    }
    if (r != nullptr && r->type == REDIS_REPLY_ERROR) {
        std::string why = text(r);
        // A Redis that lost its scripts (SCRIPT FLUSH) gets it again, and the command once more.
        if (why.rfind("NOSCRIPT", 0) == 0 && !pending->retried && self->ctx_ != nullptr) {
            auto load = std::make_unique<Pending>();
            load->owner = self->self_;
            load->argv = {"SCRIPT", "LOAD", kScript};
            self->send(std::move(load));
            pending->retried = true;
            self->send(std::move(pending));
            return;
        }
        std::fprintf(stderr, "tavrin-roomd: Redis refused a request: %s\n", why.c_str());
        r = nullptr;
    }
    if (pending->onReply) {
        pending->onReply(r);
    }
    if (*pending->owner != nullptr && !self->batch_.empty()) {
        self->flush();
    }
}

// Hands one complete command to hiredis. If that fails, the callback gets its null answer through
// fail(), later and never from within this call.
void RedisDirectory::send(std::unique_ptr<Pending> pending) {
    if (ctx_ == nullptr) {
        fail(std::move(pending->onReply));
        return;
    }
    // Pointers with explicit lengths, so names with spaces or zero bytes reach Redis unchanged.
    // hiredis copies them into its output buffer during the call, so these arrays need not outlive
    // it.
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : pending->argv) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    Pending* raw = pending.get();
    // Ownership stays here until hiredis accepts the command. If it refuses, as it does for a
    // context that is closing, pending still owns the object and frees it on return.
    if (redisAsyncCommandArgv(ctx_, &RedisDirectory::onReplyThunk, raw,
                              static_cast<int>(argv.size()), argv.data(), lens.data()) != REDIS_OK) {
        fail(std::move(pending->onReply));
        return;
    }
    pending.release(); // hiredis holds it until the answer (or a null one)
    // One time per command in flight. flush() uses the count to hold back, heartbeat() the oldest
    // time to notice silence.
    sent_.push_back(SteadyClock::now());
}

// Posts the null answer instead of calling it here, which keeps the promise that a claim's
// callback never runs from within the claim itself.
void RedisDirectory::fail(OnReply onReply) {
    if (!onReply) {
        return;
    }
    // Only a weak pointer to the cell, so a queued handler does not keep it alive. Both tests
    // count: the lock fails when the cell is gone, and the cell holds null when someone else still
    // shares it after the destructor ran.
    asio::post(io_, [owner = std::weak_ptr<RedisDirectory*>(self_), onReply = std::move(onReply)] {
        if (auto alive = owner.lock(); alive && *alive != nullptr) {
            onReply(nullptr);
        }
    });
}

void RedisDirectory::command(std::vector<std::string> args, OnReply onReply) {
    // May connect, and connect() calls this function again for orphaned tickets. That ends after
    // one level, because ctx_ is set by then.
    if (!available()) {
        fail(std::move(onReply));
        return;
    }
    // Held until the loop has handled what is ready now, then sent as one
    // call with the others of this turn: Redis runs the script once for all.
    batch_.push_back(Queued{std::move(args), std::move(onReply)});
    // A full batch does not wait for the end of the turn, and flush() lets it go even when the
    // limit of calls in flight has been reached.
    if (batch_.size() >= kMaxBatch) {
        flush();
    } else if (batch_.size() == 1) {
        // Only the first command of a batch posts a flush; later ones travel with it. If that
        // flush holds back because of calls in flight, the next answer triggers another from
        // onReplyThunk().
        asio::post(io_, [owner = std::weak_ptr<RedisDirectory*>(self_)] {
            if (auto alive = owner.lock(); alive && *alive != nullptr) {
                (*alive)->flush();
            }
        });
    }
}

void RedisDirectory::flush() {
    // With calls still out, the next goes when one comes back, carrying all
    // asked for meanwhile: the busier the node, the fewer the calls.
    if (batch_.empty() || (sent_.size() >= kMaxInFlight && batch_.size() < kMaxBatch)) {
        return;
    }
    std::vector<Queued> batch;
    // Emptied before sending, so commands asked for from now on start a new batch and post a flush
    // of their own.
    batch.swap(batch_);
    auto pending = std::make_unique<Pending>();
    pending->owner = self_;
    pending->argv = {"EVALSHA", scriptSha(), "0", nodeId_, connection_};
    // A lone command goes without the batch frame, and its reply is then the operation's own
    // answer, not an array around it.
    if (batch.size() == 1) {
        auto& args = batch.front().args;
        pending->argv.insert(pending->argv.end(), std::make_move_iterator(args.begin()),
                             std::make_move_iterator(args.end()));
        pending->onReply = std::move(batch.front().onReply);
    } else {
        // Each command is preceded by its word count. A remove goes as "4", "remove", node, lobby,
        // name: the script reads the 4 at position 4, takes positions 5 to 8 and finds the next
        // count at 9.
        pending->argv.push_back("batch");
        std::vector<OnReply> replies;
        replies.reserve(batch.size());
        for (auto& q : batch) {
            pending->argv.push_back(std::to_string(q.args.size()));
            pending->argv.insert(pending->argv.end(), std::make_move_iterator(q.args.begin()),
                                 std::make_move_iterator(q.args.end()));
            replies.push_back(std::move(q.onReply));
        }
        // Answers are matched to commands by position alone, so replies has to keep the batch's
        // order, with an entry even for a command that has no callback.
        pending->onReply = [replies = std::move(replies)](const redisReply* r) {
            // A null answer or a wrong number of elements fails the whole batch: each callback
            // gets null, as no element could be matched with confidence.
            bool whole = r != nullptr && r->type == REDIS_REPLY_ARRAY &&
                         r->elements == replies.size();
            for (std::size_t i = 0; i < replies.size(); ++i) {
                const redisReply* one = whole ? r->element[i] : nullptr;
                // An operation can fail alone inside a batch. Its error becomes null for its own
                // callback, while the others still get their answers.
                if (one != nullptr && one->type == REDIS_REPLY_ERROR) {
                    std::fprintf(stderr, "tavrin-roomd: Redis refused a request: %s\n",
                                 text(one).c_str());
                    one = nullptr;
                }
                if (replies[i]) {
                    replies[i](one);
                }
            }
        };
    }
    // The ticket life must be the last argument: the script reads it from the end and stops its
    // walk through a batch just before it.
    pending->argv.push_back(std::to_string(kTicketTtlMs));
    send(std::move(pending));
}

// Bytes from the system's generator (OpenSSL's, safe from any thread), as hex.
std::string RedisDirectory::randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
        throw std::runtime_error("no random bytes for a ticket");
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// A kept place's id (the node's own count: unique, not secret) and its secret.
std::pair<std::string, std::string> RedisDirectory::newTicket() {
    char count[32];
    std::snprintf(count, sizeof count, "%llx", static_cast<unsigned long long>(++tickets_));
    return {nodeId_ + "-" + count, randomHex(32)};
}

void RedisDirectory::claim(const std::string& mode, const Listing& wanted, Answer done) {
    auto [ticket, secret] = newTicket();
    const std::uint64_t number = tickets_;
    command({"claim", mode, nodeId_, wanted.lobbyKey, wanted.name, ticket, flag(wanted.visible),
             flag(wanted.open), std::to_string(wanted.maxMembers), secret, std::to_string(number)},
            [this, ticket, secret, number, done = std::move(done)](const redisReply* r) {
                // From here on the hub's rooms show what came of this claim
                // (the player entered, or not), so a listing sent from now
                // on no longer needs Redis to count it.
                answered_ = std::max(answered_, number);
                Claim out;
                out.ticket = ticket + "." + secret; // what the player shows where it is sent
                if (r == nullptr) {
                    if (orphans_.size() < kMaxOrphans) {
                        orphans_.push_back(ticket);
                    }
                    done(out); // Unavailable
                    return;
                }
                std::string status =
                    r->type == REDIS_REPLY_ARRAY && r->elements > 0 ? text(r->element[0]) : "";
                if (r->type == REDIS_REPLY_ARRAY && r->elements >= 4) {
                    out.room = text(r->element[1]);
                    out.node = text(r->element[2]);
                    out.address = text(r->element[3]);
                }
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
                done(out);
            });
}

void RedisDirectory::claimRandom(const std::string& lobbyKey, Answer done) {
    // The empty name and the zeros are placeholders: in this mode the script answers none before
    // it would read them.
    claim("random", Listing{lobbyKey, "", true, true, 0, 0}, std::move(done));
}

void RedisDirectory::claimByName(const std::string& lobbyKey, const std::string& name,
                                 Answer done) {
    // A claim by name looks at whether the room is open and has a place, not at whether it is
    // visible, so a hidden room can be entered this way.
    claim("name", Listing{lobbyKey, name, true, true, 0, 0}, std::move(done));
}

void RedisDirectory::joinOrRegister(const Listing& wanted, Answer done) {
    // The search and the registration happen in one script run, so two nodes asking at the same
    // moment cannot both end up creating the room.
    claim("joinOrRegister", wanted, std::move(done));
}

void RedisDirectory::registerRoom(const Listing& room, Answer done) {
    command({"put", nodeId_, room.lobbyKey, room.name, flag(room.visible), flag(room.open),
             std::to_string(room.members), std::to_string(room.maxMembers), "",
             std::to_string(answered_)},
            [name = room.name, node = nodeId_, done = std::move(done)](const redisReply* r) {
                Claim out;
                if (r != nullptr) {
                    out.status = r->type == REDIS_REPLY_INTEGER && r->integer == 1
                                     ? Claim::Registered
                                     : Claim::Taken;
                    out.room = name;
                    out.node = node;
                }
                done(out);
            });
}

void RedisDirectory::publish(const Listing& room, const std::string& arrivedTicket) {
    // The members as the hub has them now; the claims of this node still
    // out (after answered_) stay counted in Redis until their answers come.
    command({"put", nodeId_, room.lobbyKey, room.name, flag(room.visible), flag(room.open),
             std::to_string(room.members), std::to_string(room.maxMembers), arrivedTicket,
             std::to_string(answered_)});
}

void RedisDirectory::redeem(const std::string& lobbyKey, const std::string& name, const std::string& ticket,
                            const std::string& holder, Answer done) {
    const auto dot = ticket.find('.');
    const std::string id = dot == std::string::npos ? std::string() : ticket.substr(0, dot);
    const std::string secret = dot == std::string::npos ? std::string() : ticket.substr(dot + 1);
    if (id.empty() || secret.size() != 64 || ticket.size() > 256) {
        // Not a ticket of this cluster's making: refused without asking.
        boost::asio::post(io_, [owner = std::weak_ptr<RedisDirectory*>(self_), done = std::move(done)] {
            if (owner.lock()) done(Claim{Claim::None, {}, {}, {}, {}});
        });
        return;
    }
    command({"redeem", lobbyKey, name, id, secret, holder}, [id, name, done = std::move(done)](const redisReply* r) {
        Claim out;
        out.room = name;
        if (r == nullptr) {
            out.status = Claim::Unavailable;
        } else if (r->type == REDIS_REPLY_INTEGER && r->integer == 1) {
            out.status = Claim::Ok;
            out.ticket = id; // its place becomes the member when the room is listed again
        } else {
            out.status = Claim::None;
        }
        done(out);
    });
}

void RedisDirectory::remove(const std::string& lobbyKey, const std::string& name) {
    // The script checks that the room is still listed under this node, so a late remove cannot
    // take away a room another node has since registered under the same name.
    command({"remove", nodeId_, lobbyKey, name});
}

// To be called more often than once a second: each call looks for a silent Redis, while the beat
// itself goes out at most once a second.
void RedisDirectory::heartbeat() {
    if (left_) {
        return;
    }
    auto now = SteadyClock::now();
    // A Redis that takes this long has stopped (or the way to it has): the
    // players waiting on it are answered now rather than never.
    if (ctx_ != nullptr && !sent_.empty() &&
        now - sent_.front() > std::chrono::milliseconds(kReplyTimeoutMs)) {
        // The front is the oldest command out. The commands connect() queues count too, so a
        // connection attempt that hangs is ended here as well.
        lost("no answer within " + std::to_string(kReplyTimeoutMs) + " ms");
    }
    if (now < nextBeat_) {
        return;
    }
    // Moved on whether or not the beat can be sent, so an outage does not cause a burst of beats
    // afterwards.
    nextBeat_ = now + std::chrono::seconds(1);
    // Besides renewing this node's key, the script drops the rooms of nodes whose key has expired.
    // As command() connects when it can, this also brings the connection back on a node where
    // nobody is asking for a room.
    command({"beat", nodeId_, publicAddress_, std::to_string(kHeartbeatTtlMs)});
}

void RedisDirectory::leave() {
    if (left_) {
        return;
    }
    // Set first, so that available() refuses from here on and no callback run by the free below
    // can open a new connection.
    left_ = true;
    batch_.clear();
    // Answers still on their way are of no use now; the list is cleaned up
    // over a connection of its own that is waited for, as the process is
    // about to end and its loop with it.
    if (ctx_ != nullptr) {
        redisAsyncContext* ac = ctx_;
        ctx_ = nullptr;
        redisAsyncFree(ac);
    }
    sent_.clear();
    // 200 ms, used as the limit for connecting and again for each read or write, so an unreachable
    // Redis holds up the end of the process only briefly.
    timeval timeout{0, 200000};
    redisContext* sync = redisConnectWithTimeout(host_.c_str(), port_, timeout);
    if (sync == nullptr || sync->err != 0) {
        if (sync != nullptr) {
            redisFree(sync);
        }
        return; // the heartbeat runs out instead
    }
    redisSetTimeout(sync, timeout);
    std::string ttl = std::to_string(kTicketTtlMs);
    // EVAL with the full text works even if Redis no longer has the script loaded. The "-" stands
    // where the connection's name goes, as the script does not check it for leave; the ticket life
    // is last as in every call.
    const char* argv[] = {"EVAL",          kScript,         "0",        nodeId_.c_str(), "-",
                          "leave",         nodeId_.c_str(), ttl.c_str()};
    // Entry by entry the lengths of argv above, the fixed words included (4 for "EVAL", 5 for
    // "leave"). A change to one array needs the same change in the other and in the count of 8.
    std::size_t lens[] = {4, std::strlen(kScript), 1, nodeId_.size(), 1, 5, nodeId_.size(),
                          ttl.size()};
    // The answer's content does not matter. Null means the call failed or timed out, and then this
    // node's key expires and the beat of another node removes its rooms.
    if (auto* reply = static_cast<redisReply*>(redisCommandArgv(sync, 8, argv, lens))) {
        freeReplyObject(reply);
    }
    redisFree(sync);
}

} // namespace tavrin::roomd
