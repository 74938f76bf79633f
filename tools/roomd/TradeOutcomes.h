// What became of the trade confirmations that carried a proof, kept for a
// while so a member that lost its connection (or its game) between the
// server sending a commit and reading it can ask again from a new
// connection. A member proves it is the one that confirmed with the secret
// whose SHA-256 was the confirm's proof. For each proof seen the store knows
// where the confirm stood (room and actor) and, once the referee committed
// it, the commit. Bounded in time (an entry lasts `keep` from its confirm,
// or from its commit) and in number (the oldest go first); a proof it never
// saw, or no longer holds, is unknown to it.
//
// With a file (open()), the records also live in a SQLite file of the
// server's own (WAL), so a server killed and started again on the same file
// still answers for them within the keep time. A commit's records are
// written (persist()) before the commit is sent; a confirm's record may
// follow later (a lost one only makes that confirm unknown).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace tavrin::roomd {

class TradeOutcomes {
public:
    using Clock = std::chrono::steady_clock;

    TradeOutcomes(std::chrono::milliseconds keep, std::size_t maxEntries) : keep_(keep), max_(maxEntries) {}
    ~TradeOutcomes();
    TradeOutcomes(const TradeOutcomes&) = delete;
    TradeOutcomes& operator=(const TradeOutcomes&) = delete;

    // Keeps the records in `file` as well (made when missing) and takes in
    // those it holds that are within the keep time. Throws std::runtime_error
    // when the file cannot be opened or read.
    void open(const std::string& file, Clock::time_point now);
    // Writes every record changed since the last call, in one transaction.
    // True when they are on file (or there is no file); false, after logging
    // why, when they could not be written.
    bool persist();
    std::chrono::milliseconds keep() const { return keep_; }

    struct Entry {
        std::string lobbyKey, room; // where the confirm stood
        std::uint64_t roomSeq = 0;  // that room and not a later one of its name
        int actor = 0;
        std::shared_ptr<const nlohmann::json> commit; // null: no commit was sent for it (yet)
        Clock::time_point at;
        std::int64_t wallMs = 0; // `at` on the system clock, for the file
    };

    // A confirm carrying `proof`; false (nothing kept) when the proof is held
    // already: a proof is used once.
    bool confirmed(const std::string& proof, Entry where, Clock::time_point now);
    // The referee committed the confirm of `proof`.
    void committed(const std::string& proof, std::shared_ptr<const nlohmann::json> commit, Clock::time_point now);
    // The commit of `proof` was not sent after all (its records could not be
    // written): no commit stands for it.
    void uncommitted(const std::string& proof);
    // The entry of `proof`, or null when it was never seen or is forgotten.
    const Entry* find(const std::string& proof, Clock::time_point now);
    // Forgets what is older than the keep time.
    void expire(Clock::time_point now);

    std::size_t size() const { return entries_.size(); }
    // An estimate of the memory held, for the server's memory limit.
    std::size_t bytes() const { return bytes_; }

    // A proof or secret: 64 lowercase hexadecimal digits.
    static bool validHex(const nlohmann::json& text);
    // The proof of a secret: the SHA-256 of its 64 characters, as lowercase hex.
    static std::string proofOf(const std::string& secret);

private:
    static std::size_t cost(const Entry& e);
    void forget(const std::string& proof);
    void trim(Clock::time_point now);

    std::chrono::milliseconds keep_;
    std::size_t max_;
    std::unordered_map<std::string, Entry> entries_;
    // (time, proof) in the order they were kept; a record whose time is not
    // its entry's any more (the entry was renewed) is skipped.
    std::deque<std::pair<Clock::time_point, std::string>> order_;
    std::size_t bytes_ = 0;
    sqlite3* db_ = nullptr;
    std::vector<std::string> unsaved_; // proofs whose records changed since the last persist()
    Clock::time_point lastPurge_{};
};

} // namespace tavrin::roomd
