// The store of trade outcomes; see TradeOutcomes.h.
#include "TradeOutcomes.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tavrin::roomd {

namespace {

// Record times on file use the system clock, because steady_clock readings mean nothing to a later
// run of the server.
std::int64_t wallNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Turns an SQLite failure into a std::runtime_error. The message is copied into `why` before
// sqlite3_free releases it; when SQLite supplied none, the connection's last error is used and
// freeing null does nothing.
void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string why = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw std::runtime_error(std::string("trade records: ") + why);
    }
}

// Owns one prepared statement and finalizes it on leaving scope, also when an exception passes
// through. Copying is barred so the handle is finalized once. A failed prepare leaves `s` null, so
// the throwing constructor leaks nothing.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("trade records: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result of
    // dump() may be gone before the statement is stepped. Bind indexes start at 1, while those of
    // column() start at 0.
    void text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    // NULL and an empty text both come back as an empty string; a caller that must tell them apart
    // asks sqlite3_column_type first, as open() does for the commit.
    std::string column(int i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
    }
};

} // namespace

// The last changes are written before the connection closes. If that write fails it is logged by
// persist() and the changes are lost with the object.
TradeOutcomes::~TradeOutcomes() {
    if (db_ != nullptr) {
        persist();
        sqlite3_close(db_);
    }
}

// Works on a local handle and sets `db_` only at the very end, so after a failure the store goes
// on in memory alone. Proofs confirmed before this call were not queued for writing, as queuing
// depends on `db_`.
void TradeOutcomes::open(const std::string& file, Clock::time_point now) {
    if (db_ != nullptr) throw std::runtime_error("trade records: already open");
    sqlite3* db = nullptr;
    // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use this store's
    // connection at the same time.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a handle, which carries the error text and has to be
        // closed; it is null only when memory ran out.
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open the trade records " + file + ": " + why);
    }
    try {
        // A lock held by another connection is waited for up to two seconds before a statement
        // fails as busy, so persist() may block its caller that long.
        sqlite3_busy_timeout(db, 2000);
        // WAL: a commit's records are in the file's log once written, so a
        // killed server loses none of them; only a crash of the whole
        // machine may lose the last ones (synchronous=NORMAL).
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db, "PRAGMA synchronous=NORMAL");
        // The primary key on `proof` is what lets persist() replace a confirm's row with the one
        // that has its commit. A NULL `tradeCommit` means no commit stands for the proof.
        exec(db, "CREATE TABLE IF NOT EXISTS tradeOutcome ("
                 "proof TEXT PRIMARY KEY, lobbyKey TEXT NOT NULL, room TEXT NOT NULL, roomSeq INTEGER NOT NULL, "
                 "actor INTEGER NOT NULL, tradeCommit TEXT, atMs INTEGER NOT NULL)");
        exec(db, "CREATE INDEX IF NOT EXISTS tradeOutcomeAt ON tradeOutcome (atMs)");
        const std::int64_t wall = wallNowMs();
        const std::int64_t oldest = wall - keep_.count();
        {
            // The purge runs before the read, so rows past the keep time are not loaded. With a
            // keep time of 60000 ms and a wall time of 1000000, rows with atMs below 940000 go.
            Statement purge(db, "DELETE FROM tradeOutcome WHERE atMs < ?");
            sqlite3_bind_int64(purge.s, 1, oldest);
            if (sqlite3_step(purge.s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        }
        // Newest first, so that when the file holds more than `max_` rows the limit cuts off the
        // oldest.
        Statement read(db, "SELECT proof, lobbyKey, room, roomSeq, actor, tradeCommit, atMs FROM tradeOutcome "
                           "ORDER BY atMs DESC LIMIT ?");
        sqlite3_bind_int64(read.s, 1, static_cast<sqlite3_int64>(max_));
        std::vector<std::pair<std::string, Entry>> kept;
        // A commit is shared by the entries of its two sides, as when it was made.
        std::unordered_map<std::string, std::shared_ptr<const nlohmann::json>> commits;
        int rc;
        while ((rc = sqlite3_step(read.s)) == SQLITE_ROW) {
            Entry e;
            e.lobbyKey = read.column(1);
            e.room = read.column(2);
            e.roomSeq = static_cast<std::uint64_t>(sqlite3_column_int64(read.s, 3));
            e.actor = sqlite3_column_int(read.s, 4);
            if (sqlite3_column_type(read.s, 5) != SQLITE_NULL) {
                const std::string text = read.column(5);
                auto& shared = commits[text];
                if (!shared) {
                    // With exceptions turned off, bad text parses to a discarded value, which is
                    // not an object either, so one test covers both and only this row is dropped.
                    auto parsed = nlohmann::json::parse(text, nullptr, false);
                    if (!parsed.is_object()) continue; // unreadable: unknown, as it was never kept
                    shared = std::make_shared<const nlohmann::json>(std::move(parsed));
                }
                e.commit = shared;
            }
            e.wallMs = sqlite3_column_int64(read.s, 6);
            // Carries the record's age over to the steady clock: with wall 1000000 and wallMs
            // 940000, `at` becomes now minus 60 s. A record dated ahead of the system clock, as
            // after the clock was set back, counts as age 0 rather than lying in the future.
            e.at = now - std::chrono::milliseconds(std::max<std::int64_t>(0, wall - e.wallMs));
            kept.emplace_back(read.column(0), std::move(e));
        }
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        // The rows were read newest first and are added in reverse, because trim() looks only at
        // the front of `order_` and needs the oldest there.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            if (entries_.count(it->first) != 0) continue;
            bytes_ += cost(it->second);
            // `order_` takes its copy of the proof before the next line moves the string away.
            order_.emplace_back(it->second.at, it->first);
            entries_.emplace(std::move(it->first), std::move(it->second));
        }
    } catch (const std::exception& e) {
        // The statements were finalized when the try block was left, so the connection has none
        // open and can really close here.
        sqlite3_close(db);
        throw std::runtime_error("cannot read the trade records " + file + ": " + e.what());
    }
    db_ = db;
    lastPurge_ = now;
}

// Rows are written from the entries as they stand now, not as they were when queued. `unsaved_` is
// emptied only after a successful commit, so a failed call leaves its proofs queued for the next
// one.
bool TradeOutcomes::persist() {
    if (db_ == nullptr || unsaved_.empty()) {
        unsaved_.clear();
        return true;
    }
    try {
        // IMMEDIATE takes the write lock at the start, so a busy file shows up here and not
        // halfway through the rows.
        exec(db_, "BEGIN IMMEDIATE");
        try {
            Statement put(db_, "INSERT OR REPLACE INTO tradeOutcome (proof, lobbyKey, room, roomSeq, actor, tradeCommit, "
                               "atMs) VALUES (?, ?, ?, ?, ?, ?, ?)");
            // A proof may be queued twice, by its confirm and by its commit; the second pass just
            // writes the same row again.
            for (const std::string& proof : unsaved_) {
                auto it = entries_.find(proof);
                if (it == entries_.end()) continue; // forgotten already
                const Entry& e = it->second;
                put.text(1, proof);
                put.text(2, e.lobbyKey);
                put.text(3, e.room);
                // The unsigned number is stored as a signed one and cast back in open(), which
                // restores the same value even above the signed range.
                sqlite3_bind_int64(put.s, 4, static_cast<sqlite3_int64>(e.roomSeq));
                sqlite3_bind_int(put.s, 5, e.actor);
                // Bindings survive sqlite3_reset, so the NULL must be bound explicitly; otherwise
                // an entry without a commit would be written with the previous row's.
                if (e.commit) put.text(6, e.commit->dump());
                else sqlite3_bind_null(put.s, 6);
                sqlite3_bind_int64(put.s, 7, e.wallMs);
                if (sqlite3_step(put.s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
                // A stepped statement refuses new bindings until it is reset.
                sqlite3_reset(put.s);
            }
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        exec(db_, "COMMIT");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrin-roomd: the trade records could not be written: %s\n", e.what());
        // This is for a COMMIT that failed with the transaction still open. After the inner
        // rollback, or a failed BEGIN, there is nothing to roll back and the error is ignored.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    unsaved_.clear();
    return true;
}

// The type is tested first because get_ref throws on anything but a string. Uppercase digits are
// refused since proofs are looked up as exact text and proofOf() writes lowercase.
bool TradeOutcomes::validHex(const nlohmann::json& text) {
    if (!text.is_string()) return false;
    const auto& s = text.get_ref<const std::string&>();
    if (s.size() != 64) return false;
    for (char ch : s)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

// Hashes the characters of the secret as given, without decoding the hex. Each digest byte gives
// two digits, high half first: 0x3c becomes "3c", and 32 bytes make 64 digits.
std::string TradeOutcomes::proofOf(const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(secret.data(), secret.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

// The result depends on the entry's current contents, so a change of its commit has to subtract
// the old cost from `bytes_` before and add the new one after. Each call serializes the commit.
std::size_t TradeOutcomes::cost(const Entry& e) {
    // The map node, the proof twice (map and order), the names; a commit is
    // shared by its two entries but counted with each, as an upper bound.
    return 256 + e.lobbyKey.size() + e.room.size() + (e.commit ? e.commit->dump().size() : 0);
}

// Trimming first lets a proof whose keep time has passed be taken as new. The second trim drops
// the oldest entry when this one brought the count above `max_`.
bool TradeOutcomes::confirmed(const std::string& proof, Entry where, Clock::time_point now) {
    trim(now);
    if (entries_.count(proof) != 0) return false;
    where.at = now;
    where.wallMs = wallNowMs();
    where.commit.reset();
    // The cost is taken before the entry is moved into the map, which would leave its strings
    // empty.
    bytes_ += cost(where);
    entries_.emplace(proof, std::move(where));
    order_.emplace_back(now, proof);
    if (db_ != nullptr) unsaved_.push_back(proof);
    trim(now);
    return true;
}

void TradeOutcomes::committed(const std::string& proof, std::shared_ptr<const nlohmann::json> commit,
                              Clock::time_point now) {
    auto it = entries_.find(proof);
    if (it == entries_.end()) return; // forgotten before its commit: it stays unknown
    bytes_ -= cost(it->second);
    it->second.commit = std::move(commit);
    it->second.at = now; // kept for the whole time from the commit on
    it->second.wallMs = wallNowMs();
    bytes_ += cost(it->second);
    // The older record in `order_` stays and goes stale, since its time no longer matches the
    // entry's. With a keep time of 10 s, a confirm at 0 s and its commit at 5 s, the entry lasts
    // until 15 s.
    order_.emplace_back(now, proof);
    if (db_ != nullptr) unsaved_.push_back(proof);
    trim(now);
}

// Only the commit is taken back: `at` keeps the time set by committed(), so the matching record in
// `order_` stays current. The proof is queued so that a later write stores NULL for the commit.
void TradeOutcomes::uncommitted(const std::string& proof) {
    auto it = entries_.find(proof);
    if (it == entries_.end() || !it->second.commit) return;
    bytes_ -= cost(it->second);
    it->second.commit.reset();
    bytes_ += cost(it->second);
    if (db_ != nullptr) unsaved_.push_back(proof);
}

// The pointer refers into the map and is good only until the entry is forgotten, which any call
// that trims may do; use it at once and don't store it.
const TradeOutcomes::Entry* TradeOutcomes::find(const std::string& proof, Clock::time_point now) {
    trim(now);
    auto it = entries_.find(proof);
    return it == entries_.end() ? nullptr : &it->second;
}

// Trimming comes before writing, so entries that have just run out are not written first and
// deleted after.
void TradeOutcomes::expire(Clock::time_point now) {
    trim(now);
    persist();
    // What the keep time has passed, and what is past the bound, goes from
    // the file too, once a second: the file holds no more than memory does.
    if (db_ != nullptr && now - lastPurge_ >= std::chrono::seconds(1)) {
        // Set before the attempt, so a purge that fails is tried again after a second and not on
        // every call.
        lastPurge_ = now;
        try {
            Statement purge(db_, "DELETE FROM tradeOutcome WHERE atMs < ?");
            sqlite3_bind_int64(purge.s, 1, wallNowMs() - keep_.count());
            if (sqlite3_step(purge.s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
            Statement bound(db_, "DELETE FROM tradeOutcome WHERE atMs < (SELECT atMs FROM tradeOutcome "
                                 "ORDER BY atMs DESC LIMIT 1 OFFSET ?)");
            sqlite3_bind_int64(bound.s, 1, static_cast<sqlite3_int64>(max_));
            if (sqlite3_step(bound.s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tavrin-roomd: old trade records could not be removed: %s\n", e.what());
        }
    }
}

// Leaves the proof's records in `order_`, where trim() drops them once they reach the front, and
// leaves any row on file to the purge in expire().
void TradeOutcomes::forget(const std::string& proof) {
    auto it = entries_.find(proof);
    if (it == entries_.end()) return;
    bytes_ -= cost(it->second);
    entries_.erase(it);
}

// Works from the oldest record and stops at the first current one that is within the keep time
// while the count is within `max_`. Stale records behind it wait their turn. This relies on
// callers passing times that do not go backwards.
void TradeOutcomes::trim(Clock::time_point now) {
    while (!order_.empty()) {
        auto& [at, proof] = order_.front();
        auto it = entries_.find(proof);
        const bool current = it != entries_.end() && it->second.at == at;
        if (current && now - at < keep_ && entries_.size() <= max_) break;
        // `proof` is a reference into the front of `order_`, so the entry must be forgotten before
        // that record is popped.
        if (current) forget(proof);
        order_.pop_front();
    }
}

} // namespace tavrin::roomd
