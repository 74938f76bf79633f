// Pending trades in saved20.db; see PendingTrade.h.
#include "online/PendingTrade.h"

#include "data/ClubChange.h"
#include "data/Sqlite.h"
#include "platform/core/Log.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace tavrin::online {

namespace {

// Gives two digits for each byte, high half first, so n bytes make 2n characters: 0x0A becomes
// "0a", with its leading zero kept.
std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

void requireSodium() {
    // sodium_init returns 0 on the first start, 1 when it already ran and -1 on failure. The
    // static runs it once, so a failed start is remembered and later calls throw too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium failed to start");
}

std::string localNow() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    // pendingAgeMs parses this text with the same pattern, so the two formats must change
    // together.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

} // namespace

std::string newTradeSecret() {
    requireSodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string out = hex(bytes.data(), bytes.size());
    // An ordinary fill of an array about to go out of scope may be optimised away; sodium_memzero
    // is not.
    sodium_memzero(bytes.data(), bytes.size());
    return out;
}

std::string tradeProof(const std::string& secret) {
    requireSodium();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    return hex(digest.data(), digest.size());
}

bool recordPendingTrade(data::dbAccess& db, const PendingTrade& trade, std::string* why) {
    const auto change = data::changeClub(db, [&](data::dbAccess& club) {
        data::Statement s(club.dbcon(), "INSERT INTO pendingTrade (secret, mine, theirs, server, createdAt, told) "
                                        "VALUES (?, ?, ?, ?, ?, 0)");
        // The trade's own createdAt and told are not used: the time is stamped here and told
        // starts at 0.
        s.bindAll({trade.secret, trade.mine.dump(), trade.theirs.dump(), trade.server, localNow()});
        s.run();
    });
    if (!change.ok) {
        log::line("trade: the pending trade could not be saved: " + change.error);
        if (why) *why = change.error;
    }
    return change.ok;
}

std::optional<std::vector<PendingTrade>> pendingTrades(const std::filesystem::path& dataFolder) {
    std::vector<PendingTrade> out;
    try {
        const auto file = dataFolder / data::savedDb;
        // A missing file is an empty list, not a failure. The test comes before the connection is
        // opened.
        if (!std::filesystem::exists(file)) return out;
        data::Connection saved(file);
        if (!saved.hasTable("pendingTrade")) return out;
        data::Statement s(saved, "SELECT secret, mine, theirs, server, createdAt, told FROM pendingTrade ORDER BY rowid");
        while (s.step()) {
            PendingTrade p;
            p.secret = s.column(0).value_or("");
            // With exceptions off, a text that does not parse becomes a discarded value, so one
            // damaged row does not fail the whole list. A NULL column ends the same way, through
            // the empty text.
            p.mine = nlohmann::json::parse(s.column(1).value_or(""), nullptr, false);
            p.theirs = nlohmann::json::parse(s.column(2).value_or(""), nullptr, false);
            p.server = s.column(3).value_or("");
            p.createdAt = s.column(4).value_or("");
            p.told = s.columnInt(5) != 0;
            out.push_back(std::move(p));
        }
        return out;
    } catch (const std::exception& e) {
        log::error(std::string("cannot read the pending trades: ") + e.what());
        // Rows read before the failure are dropped, so a caller never takes part of the list for
        // the whole.
        return std::nullopt;
    }
}

std::optional<std::int64_t> pendingAgeMs(const PendingTrade& trade) {
    std::tm tm{};
    const char* end = strptime(trade.createdAt.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    // Text left over after the seconds is refused as well as a text that does not match.
    if (end == nullptr || *end != '\0') return std::nullopt;
    // Lets mktime work out whether daylight saving applied at that moment; the 0 from the
    // initialiser would claim that it did not.
    tm.tm_isdst = -1;
    const std::time_t at = std::mktime(&tm);
    if (at == static_cast<std::time_t>(-1)) return std::nullopt;
    const auto then = std::chrono::system_clock::from_time_t(at);
    // createdAt has whole seconds, so the age can read up to a second high: recorded at
    // 12:00:00.900 and asked at 12:00:01.000, it gives 1000, not 100. It is negative if the clock
    // was set back.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - then).count();
}

void removePendingTrades(const data::Connection& saved, const std::string& secret) {
    data::Statement s(saved, "DELETE FROM pendingTrade WHERE secret = ?");
    s.bind(1, secret);
    s.run();
}

bool clearPendingTrades(data::dbAccess& db, const std::vector<std::string>& secrets) {
    const auto change = data::changeClub(db, [&](data::dbAccess& club) {
        for (const auto& secret : secrets) removePendingTrades(club.dbcon(), secret);
    });
    if (!change.ok) log::line("trade: a pending trade could not be cleared: " + change.error);
    return change.ok;
}

bool markPendingTold(data::dbAccess& db, const std::string& secret) {
    const auto change = data::changeClub(db, [&](data::dbAccess& club) {
        // A secret with no row updates nothing and is still reported as a success.
        data::Statement s(club.dbcon(), "UPDATE pendingTrade SET told = 1 WHERE secret = ?");
        s.bind(1, secret);
        s.run();
    });
    return change.ok;
}

} // namespace tavrin::online
