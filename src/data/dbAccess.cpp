// The queries of dbAccess; see dbAccess.h. Statement texts follow the game's
// design texts with every value moved into a bound parameter, so a name with
// an apostrophe or a filter value from the network never changes a statement.
#include "data/dbAccess.h"

#include "data/coinManager.h"

#include "data/PreferenceKeys.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tavrin::data {

namespace {

// Both fragments begin with a space, so they can be appended directly to a finished WHERE clause.
// In a UNION the order applies to the combined rows, which is why it stands once, after the last
// SELECT.
constexpr std::string_view clubOrder = " ORDER BY CLASSWORTH DESC, rating DESC";
// Twelve cards make a page. The offset counts rows, not pages (the second page is offset 12), and
// its placeholder comes last in the statement, so callers add the offset after all filter values.
constexpr std::string_view clubPage = " LIMIT 12 OFFSET ?";

// Strips spaces and tabs only; other white space stays. The result points into the caller's text
// and must not outlive it.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts a text only when the whole of it is a decimal number in 64-bit range. "12" gives 12; "",
// "12a", " 12", "+12" and a number too large give nullopt, so callers can tell a bad cell from a
// real 0.
std::optional<std::int64_t> parseInt(std::string_view s) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) {
        return std::nullopt;
    }
    return v;
}

// Copies the text, because the bound value may be kept longer than the view it was made from.
SqlValue textValue(std::string_view s) {
    return SqlValue(std::string(s));
}
SqlValue intValue(std::int64_t v) {
    return SqlValue(v);
}

// The filter clauses in their fixed order: quality, position, league, club,
// nation.
void appendFilters(std::string& sql, std::vector<SqlValue>& params, std::string_view nationId,
                   std::string_view leagueId, std::string_view clubId, std::string_view quality,
                   std::string_view position) {
    // Each clause starts with " AND", so the statement must already have a WHERE condition. The
    // "default..." texts mean no filter. Values are pushed in the order their placeholders are
    // added, after whatever the caller has already pushed. Only the first two characters of the
    // quality are compared, as class codes such as "gr" or "ic" are two letters long.
    if (quality != "defaultCard") {
        sql += " AND classId = ?";
        params.push_back(textValue(quality.substr(0, 2)));
    }
    if (position != "defaultPosition") {
        sql += " AND position = ?";
        params.push_back(textValue(position));
    }
    if (leagueId != "defaultLeague") {
        sql += " AND league = ?";
        params.push_back(textValue(leagueId));
    }
    if (clubId != "defaultClub") {
        sql += " AND club = ?";
        params.push_back(textValue(clubId));
    }
    if (nationId != "defaultNation") {
        sql += " AND nation = ?";
        params.push_back(textValue(nationId));
    }
}

void logFailure(std::string_view operation, const std::exception& e) {
    log::error(std::string(operation) + ": " + e.what());
}

// A squad looked up by name: the last row of that name, as the lists read it.
std::optional<SquadRecord> lastSquadOf(SquadList rows) {
    if (rows.empty()) {
        return std::nullopt;
    }
    // The list was taken by value, so its last row can be moved out instead of copied.
    return std::move(rows.back());
}

} // namespace

// Turns a filter such as "'ST', 'CF'" into the codes ST and CF. A blank filter is valid and gives
// no codes, meaning any position. A malformed one returns false with codes emptied, so a half-read
// list is never used. The text is split at commas before quotes are looked at, so a comma inside
// quotes makes the filter malformed, and so does a trailing comma, which leaves an empty last
// item.
bool parsePositionFilter(std::string_view filter, std::vector<std::string>& codes) {
    codes.clear();
    if (trimSpaces(filter).empty()) {
        return true;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t comma = filter.find(',', start);
        std::string_view item = trimSpaces(filter.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Two quotes and one character are the least an item can hold. The check also keeps
        // front() off an empty item and size() - 2 from wrapping below zero.
        if (item.size() < 3) {
            codes.clear();
            return false;
        }
        char q = item.front();
        std::string_view inner = item.substr(1, item.size() - 2);
        // The closing quote must be the same character as the opening one, must not occur between
        // them, and the code must be more than blanks. The code is stored as written, with any
        // spaces inside the quotes.
        if ((q != '\'' && q != '"') || item.back() != q ||
            inner.find(q) != std::string_view::npos || trimSpaces(inner).empty()) {
            codes.clear();
            return false;
        }
        codes.emplace_back(inner);
        if (comma == std::string_view::npos) {
            return true;
        }
        start = comma + 1;
    }
}

// Gives the highest rating a guaranteed draw may return; selectRandomSinglePlayerOverride uses it
// as an inclusive bound. With a guarantee of 85, "ic" reaches 98, "ts" and "ty" reach 105, and
// every other quality stops at 89.
int overrideUpperRating(std::string_view quality, int overrideRating) {
    if (quality == "ic") {
        return overrideRating + 13;
    }
    if (quality == "ts" || quality == "ty") {
        return overrideRating + 20;
    }
    return overrideRating + 4;
}

// Prices the spare copies of one card: one copy is kept, and the others bring a fifth of their
// value, rounded up to a full hundred. A card of 750 held twice gives 750 * 0.2 * 1 = 150, rounded
// up to 200. With a single copy or a value of 0 or less there is nothing to pay.
std::int64_t bulkSalePrice(std::int64_t value, std::int64_t count) {
    if (value <= 0 || count < 2) {
        return 0;
    }
    // The steps stay in float on purpose of the rounding: 0.2f lies slightly above 0.2, and in
    // double a card of 1000 with one spare would come out just over 200 and round up to 300. In
    // float the product lands on 200 exactly.
    float v = static_cast<float>(value);
    float copies = static_cast<float>(count - 1);
    auto rounded = static_cast<std::int64_t>(std::ceil(v * 0.2f * copies / 100.0f) * 100.0f);
    // Rounding up to 100 would pay more than a cheap card is worth (100 for
    // a card of 60), so buying and selling it again would make coins.
    return std::min(rounded, value * (count - 1));
}

// An empty folder stands for paths::data(), which OpenDB looks up each time it opens a file.
dbAccess::dbAccess() : dbAccess(std::filesystem::path{}) {}

dbAccess::dbAccess(std::filesystem::path dataFolder, RandomSource random)
    : dataFolder_(std::move(dataFolder)), random_(std::move(random)) {}

// Hands back the statement and then the connection, so a pooled connection does not stay counted
// as held by an object that is gone.
dbAccess::~dbAccess() {
    CloseDB();
}

// Closes what this object holds before taking over the other's connection. Overwriting dbcon_
// alone would drop the pointer without ConnectionPool::release, which is where a transaction left
// open gets rolled back. The self check keeps an object assigned to itself from closing its own
// file.
dbAccess& dbAccess::operator=(dbAccess&& other) noexcept {
    if (this != &other) {
        CloseDB();
        dataFolder_ = std::move(other.dataFolder_);
        random_ = std::move(other.random_);
        filepath_ = std::move(other.filepath_);
        connection_ = std::move(other.connection_);
        fileStamp_ = std::move(other.fileStamp_);
        dbcon_ = std::move(other.dbcon_);
        dbcmd_ = std::move(other.dbcmd_);
    }
    return *this;
}

// Switches the object to one database file of its folder. An object has one file open at a time,
// so the file opened before is closed first, even when opening the new one then fails with
// DbError.
void dbAccess::OpenDB(std::string_view p) {
    CloseDB();
    std::filesystem::path folder = dataFolder_.empty() ? paths::data() : dataFolder_;
    filepath_ = folder.string() + "/" + std::string(p);
    connection_ = "URI=file:" + filepath_;
    std::error_code missing;
    // The error_code form does not throw: a path that cannot be examined counts as missing and
    // gets the message that names the file.
    if (!std::filesystem::is_regular_file(filepath_, missing))
        throw DbError("no database " + filepath_ + " (not installed)");
    // The mode is spelled out because acquire() creates missing files by default, and an empty
    // database must not appear if the file vanishes after the check above.
    dbcon_ = ConnectionPool::acquire(filepath_, OpenMode::ExistingOnly);
    // File number, size and modification time identify the state of the
    // file for the draw cache (a replaced file is a new file); without them
    // nothing is cached.
    struct stat info {};
    // Cleared before the stat call, so a failure leaves an empty stamp, which randomRow takes as
    // the sign not to use the draw cache, rather than the stamp of the file opened before.
    fileStamp_.clear();
    if (::stat(filepath_.c_str(), &info) == 0) {
        fileStamp_ = filepath_ + "|" + std::to_string(info.st_ino) + "|" +
                     std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec);
    }
}

// The order matters: the statement is borrowed from the connection, so it goes back before the
// connection does. OpenDB and the destructor call this whether or not a file is open.
void dbAccess::CloseDB() {
    dbcmd_.finalize();
    ConnectionPool::release(dbcon_);
}

// Each query reaches the connection through here, so a call before OpenDB or after CloseDB ends in
// a DbError instead of a null dereference.
const Connection& dbAccess::dbcon() const {
    if (!dbcon_) {
        throw DbError("no database open");
    }
    return *dbcon_;
}

// The upper bound is excluded: roll(0, n) is a valid index into n rows, and n must be at least 1.
// Without a random source of its own the object draws from the global one.
int dbAccess::roll(int minInclusive, int maxExclusive) {
    return random_ ? random_(minInclusive, maxExclusive)
                   : Random::global().range(minInclusive, maxExclusive);
}

// Every query of this object runs on the single statement dbcmd_, and the reference returned is to
// that member. The next prepare() ends the statement before it, so a loop over step() must be
// finished before another query method of the same object is called.
Statement& dbAccess::prepare(std::string_view sql, const std::vector<SqlValue>& params) {
    // Given back first, so the same text runs on the kept statement.
    dbcmd_.finalize();
    dbcmd_ = dbcon().cached(sql);
    dbcmd_.bindAll(params);
    return dbcmd_;
}

// Copies all rows out before returning, so the result stays valid when dbcmd_ is used for the next
// query.
RecordList dbAccess::readList(std::string_view sql, const std::vector<SqlValue>& params) {
    Statement& s = prepare(sql, params);
    RecordList out;
    while (s.step()) {
        out.push_back(s.row());
    }
    return out;
}

template <class Row>
std::vector<Row> dbAccess::readDecoded(Row (*decode)(const Record&), std::string_view sql,
                                       const std::vector<SqlValue>& params) {
    // Decodes each row as it is stepped, so no list of raw records is built in between. Errors
    // from the query pass through to the caller.
    Statement& s = prepare(sql, params);
    std::vector<Row> out;
    while (s.step()) {
        out.push_back(decode(s.row()));
    }
    return out;
}

PlayerList dbAccess::readPlayers(std::string_view sql, const std::vector<SqlValue>& params) {
    return readDecoded(&decodePlayer, sql, params);
}

SquadList dbAccess::readSquads(std::string_view sql, const std::vector<SqlValue>& params) {
    return readDecoded(&decodeSquad, sql, params);
}

// Keys each row by its first column, so the tables read this way must have their id there. The key
// is taken out before the row is moved into the map.
RecordMap dbAccess::readMap(std::string_view sql, const std::vector<SqlValue>& params) {
    Statement& s = prepare(sql, params);
    RecordMap out;
    while (s.step()) {
        Record r = s.row();
        std::string key = text(r, 0);
        out.insert(std::move(key), std::move(r));
    }
    return out;
}

Record dbAccess::readSingle(std::string_view sql, const std::vector<SqlValue>& params) {
    Statement& s = prepare(sql, params);
    // Starts as a row of NULL cells as wide as the result, so a caller can index the cells even
    // when nothing matched. When several rows match, the last one is returned.
    Record out(static_cast<std::size_t>(s.columnCount()));
    while (s.step()) {
        out = s.row();
    }
    return out;
}

// The finished statement stays in dbcmd_ until the next prepare() or CloseDB(); code that ends a
// transaction right afterwards finalises it first.
void dbAccess::runStatement(std::string_view sql, const std::vector<SqlValue>& params) {
    prepare(sql, params).run();
}

RecordList dbAccess::query(std::string_view sql, const std::vector<SqlValue>& params) {
    return readList(sql, params);
}

bool dbAccess::hasTable(std::string_view name) {
    return dbcon().hasTable(name);
}

// A quality code becomes a table name, which SQL cannot take as a bound parameter. Checking the
// code against the tables the file really has, before quoteIdentifier() puts it into the text, is
// what keeps a made-up code out of the statement.
void dbAccess::requireQualityTable(std::string_view code) {
    if (!hasTable(code)) {
        throw DbError("no quality table '" + std::string(code) + "' in " + filepath_);
    }
}

// ---- catalogue ----

PackMap dbAccess::selectAllPacks() {
    Statement& s = prepare("select * from packs", {});
    PackMap out;
    while (s.step()) {
        PackRecord p = decodePack(s.row());
        // Copied first, because the record is moved into the map in the next statement.
        std::string key = p.id;
        out.insert(std::move(key), std::move(p));
    }
    return out;
}

// Gives nullopt for an unknown id, so a caller can tell a missing pack from one with empty cells.
std::optional<PackRecord> dbAccess::selectSinglePack(std::string_view packNum) {
    Statement& s = prepare("select * from packs WHERE Id = ?", {textValue(packNum)});
    std::optional<PackRecord> out;
    while (s.step()) {
        out = decodePack(s.row());
    }
    return out;
}

RecordList dbAccess::selectAllPlayerQualities() {
    return readList("select * from playerquality");
}
RecordMap dbAccess::selectAllQualities() {
    return readMap("select * from playerquality");
}
RecordMap dbAccess::selectAllTransferQualities() {
    // Leaves out the qualities marked -1, and also rows whose sortQuality is NULL, since a
    // comparison with NULL is not true in SQL.
    return readMap("select * from playerquality WHERE sortQuality != -1");
}
RecordList dbAccess::selectPlayerClass(std::string_view playerClassQuality) {
    return readList("select * from playerquality where Id = ?", {textValue(playerClassQuality)});
}
RecordList dbAccess::selectAllPlayerNations() {
    return readList("select * from nations");
}
RecordMap dbAccess::selectAllNations() {
    return readMap("select * from nations");
}
RecordMap dbAccess::selectAllLeagues() {
    return readMap("select * from leagues");
}
RecordMap dbAccess::selectAllClubs() {
    return readMap("select * from clubs");
}
RecordMap dbAccess::selectAllFormations() {
    return readMap("select * from formations");
}

// ---- cards ----

namespace {

// Rowids of the rows a draw filter matches, per catalogue file state. The
// card file is never written by the game, only replaced as a whole (install
// step, download), which changes its size or modification time; so a list
// stays valid for as long as the file's stamp is unchanged. Draws then cost
// one random index and one row read instead of a scan of the table.
class DrawCache {
public:
    // Empties the shared cache. A draw already under way keeps its list alive through its own
    // shared pointer.
    void clear() {
        std::lock_guard lock(mutex_);
        lists_.clear();
    }
    static DrawCache& global() {
        static DrawCache cache;
        return cache;
    }
    // Returns shared ownership of a list that is not changed after it is stored, so the lock is
    // needed only for the look-up and the caller can read the list after another thread has erased
    // it.
    std::shared_ptr<const std::vector<std::int64_t>> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto it = lists_.find(key);
        return it == lists_.end() ? nullptr : it->second;
    }
    void store(const std::string& key, std::shared_ptr<const std::vector<std::int64_t>> list) {
        std::lock_guard lock(mutex_);
        // The limit counts lists, not rows.
        if (lists_.size() >= 512) {
            lists_.clear(); // many files or filters: start over rather than grow
        }
        lists_[key] = std::move(list);
    }
    void erase(const std::string& key) {
        std::lock_guard lock(mutex_);
        lists_.erase(key);
    }

private:
    // One cache serves all threads, unlike the connections, which are kept per thread; each access
    // to lists_ holds this lock.
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<std::int64_t>>> lists_;
};

// Builds the key from the file's state, the statement and its values. The letter before each value
// keeps types apart: the text "5" is added as t5, the integer 5 as i5 and NULL as n. The separator
// keeps neighbouring values from running together, so "a","bc" and "ab","c" get different keys.
std::string cacheKey(const std::string& stamp, const std::string& sql,
                     const std::vector<SqlValue>& params) {
    std::string key = stamp;
    key += '\x1f';
    key += sql;
    for (const auto& p : params) {
        key += '\x1f';
        if (const auto* t = std::get_if<std::string>(&p)) {
            key += 't';
            key += *t;
        } else if (const auto* i = std::get_if<std::int64_t>(&p)) {
            key += 'i';
            key += std::to_string(*i);
        } else {
            key += 'n';
        }
    }
    return key;
}

} // namespace

void dbAccess::forgetCatalogueCache() {
    DrawCache::global().clear();
}

// The pick is made with the game's random source rather than ORDER BY
// RANDOM(): the same uniform choice among the matching rows, but replayable
// from a seed, and cheap once the matching rows are known.
std::optional<Record> dbAccess::randomRow(const std::string& table, const std::string& where,
                                          const std::vector<SqlValue>& params) {
    // Both table and where are pasted into the SQL, so the table name must arrive quoted and the
    // condition may hold only fixed text, with its values in params.
    const std::string listSql = "select rowid from " + table + " WHERE " + where;
    const std::string key = cacheKey(fileStamp_, listSql, params);
    // The first try may work from a cached list. If the picked row no longer matches, the list is
    // dropped and the second try reads a new one; if that fails as well, the draw gives nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto rows = fileStamp_.empty() ? nullptr : DrawCache::global().find(key);
        if (!rows) {
            // Reads the rowids of all matching rows. This loop ends before the picked row is read,
            // as both queries share dbcmd_.
            auto fresh = std::make_shared<std::vector<std::int64_t>>();
            Statement& s = prepare(listSql, params);
            while (s.step()) {
                fresh->push_back(s.columnInt(0));
            }
            rows = fresh;
            if (!fileStamp_.empty()) {
                DrawCache::global().store(key, rows);
            }
        }
        // An empty list is cached like any other, so a filter without matches costs one scan per
        // file state. It must be caught before the roll, which has no valid index to return for
        // zero rows.
        if (rows->empty()) {
            return std::nullopt;
        }
        std::int64_t rowid =
            (*rows)[static_cast<std::size_t>(roll(0, static_cast<int>(rows->size())))];
        // The row must still match: a list kept across a change of the file
        // that its stamp missed is found out here and read again.
        std::vector<SqlValue> pickParams{intValue(rowid)};
        // The rowid placeholder stands before the filter in the statement below, so the filter's
        // values follow it here.
        pickParams.insert(pickParams.end(), params.begin(), params.end());
        Statement& picker =
            prepare("select * from " + table + " WHERE rowid = ? AND " + where, pickParams);
        if (picker.step()) {
            return picker.row();
        }
        DrawCache::global().erase(key);
    }
    return std::nullopt;
}

PlayerList dbAccess::selectRandomSinglePlayer(std::string_view playerQuality,
                                              std::string_view playerNation,
                                              std::string_view playerLeague,
                                              std::string_view playerPosition) {
    // Draws one card at random from a quality's table, narrowed by the nation, league and
    // positions that are not empty. The list returned holds one card, or none when nothing
    // matches. An unknown quality or a malformed position filter throws.
    requireQualityTable(playerQuality);
    std::vector<std::string> positions;
    // A filter that cannot be read stops the draw. Going on without it would hand out a card of
    // any position.
    if (!parsePositionFilter(playerPosition, positions)) {
        std::string message = "malformed position filter: " + std::string(playerPosition);
        log::error(message);
        throw DbError(message);
    }
    // The condition grows clause by clause with its values pushed in step. Its text and values are
    // also part of the cache key, so each combination of filters gets a list of its own.
    std::string where = "ISNEWTOTW = 1 AND ISACTIVE = 1";
    std::vector<SqlValue> params;
    if (!playerNation.empty()) {
        where += " AND NATION = ?";
        params.push_back(textValue(playerNation));
    }
    if (!playerLeague.empty()) {
        where += " AND LEAGUE = ?";
        params.push_back(textValue(playerLeague));
    }
    if (!positions.empty()) {
        where += " AND POSITION IN (";
        // Adds one placeholder per code; for two codes the clause becomes POSITION IN (?, ?).
        for (std::size_t i = 0; i < positions.size(); ++i) {
            where += i ? ", ?" : "?";
            params.push_back(textValue(positions[i]));
        }
        where += ")";
    }
    // Only for "gr" is a number from 1 to 99 rolled, and 64 of those 99 restrict the draw to ids
    // above 30, so ids up to 30 come up less often. The quality is tested first, so other
    // qualities use up no random number; changing that would change what a seed replays. The cast
    // compares ids as numbers, since as text "4" sorts after "30".
    if (playerQuality == "gr" && roll(1, 100) <= 64) {
        where += " AND CAST(ID AS INT) > 30";
    }
    PlayerList out;
    if (auto row = randomRow(quoteIdentifier(playerQuality), where, params)) {
        out.push_back(decodePlayer(*row));
    }
    return out;
}

std::optional<PlayerRecord> dbAccess::selectRandomSinglePlayerOverride(std::string_view playerQuality,
                                                        int overrideRating) {
    requireQualityTable(playerQuality);
    std::string table = quoteIdentifier(playerQuality);
    std::string where = "ISNEWTOTW = 1 AND ISACTIVE = 1 AND CAST(RATING AS INT) >= ? AND "
                        "CAST(RATING AS INT) <= ?";
    // Both ends are inclusive: a guarantee of 85 gives 85 to 89 for "gr" and 85 to 98 for "ic".
    // The casts make the ratings compare as numbers.
    std::vector<SqlValue> params{intValue(overrideRating),
                                 intValue(overrideUpperRating(playerQuality, overrideRating))};
    if (auto row = randomRow(table, where, params)) {
        return decodePlayer(*row);
    }
    return std::nullopt;
}

std::optional<PlayerRecord> dbAccess::selectSinglePlayer(std::string_view playerId) {
    auto [id, quality] = splitPlayerKey(playerId);
    // A key whose quality has no table counts as a card not found, unlike the random draws, which
    // throw for an unknown quality.
    if (!hasTable(quality)) {
        return std::nullopt;
    }
    PlayerList rows = readPlayers("select * from " + quoteIdentifier(quality) +
                                      " WHERE ID = ? LIMIT 1",
                                  {textValue(id)});
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

// Builds the 25 card keys of a duel pool: a random sample from each of four quality tables, then
// all of them in random order. Throws when a table is missing or the samples do not add up to 25.
std::vector<std::string> dbAccess::selectPlayerChooserMultiplayerPlayers() {
    struct Draw {
        std::string_view table;
        int count;
    };
    // The counts add up to exactly 25, the size of the pool, so no table can make up for another
    // that has too few cards.
    static constexpr Draw draws[] = {{"gr", 10}, {"gc", 10}, {"gi", 4}, {"ic", 1}};
    std::vector<std::string> working;
    for (const auto& d : draws) {
        requireQualityTable(d.table);
        RecordList rows = readList("select ID, CLASSID from " + quoteIdentifier(d.table));
        // A partial shuffle: the first d.count rows become a uniform sample.
        std::size_t take = std::min(rows.size(), static_cast<std::size_t>(d.count));
        for (std::size_t i = 0; i < take; ++i) {
            // Picks among the rows not yet used. For i = 2 of 50 rows the roll gives 0 to 47, so j
            // lies between 2 and 49 and an earlier pick cannot come up again.
            std::size_t j =
                i + static_cast<std::size_t>(roll(0, static_cast<int>(rows.size() - i)));
            std::swap(rows[i], rows[j]);
            // A row without an ID has no usable key and is skipped. It still took one of the
            // table's places, so the pool then falls short and the check below throws.
            if (rows[i][0]) {
                working.push_back(*rows[i][0] + ":" + text(rows[i], 1));
            }
        }
    }
    if (working.size() < 25) {
        std::string message =
            "the duel pool needs 25 cards, the catalogue gave " + std::to_string(working.size());
        log::error(message);
        throw DbError(message);
    }
    std::vector<std::string> pool(25);
    // Draws without replacement until working is empty, so the order of the pool does not show
    // which table a card came from. The slot that was moved from is erased at once and cannot be
    // picked again.
    for (auto& slot : pool) {
        std::size_t pick = static_cast<std::size_t>(roll(0, static_cast<int>(working.size())));
        slot = std::move(working[pick]);
        working.erase(working.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    return pool;
}

// ---- club ----

namespace {

// The card's ID and CLASSID as the club's key columns compare them (NULL
// where the card's cell was NULL).
std::vector<SqlValue> cardKeyValues(const PlayerRecord& p) {
    // In SQL a comparison with NULL is not true, so a card without an id or quality matches no
    // saved row.
    return {p.isNull(PlayerRecord::Id) ? sqlValue(Field{}) : textValue(p.id),
            p.isNull(PlayerRecord::Quality) ? sqlValue(Field{}) : textValue(p.quality)};
}

} // namespace

// Mind the sense of the result: 1 means the card is not in the club yet, 0 that it is. A failed
// query also gives 0, which sends InsertIntoPlayerSave to its UPDATE, where a card without a row
// changes nothing.
int dbAccess::doesPlayerExist(const PlayerRecord& p) {
    try {
        Statement& s = prepare(
            "SELECT COUNT FROM savedPlayers WHERE ID = ? AND CLASSID = ?",
            cardKeyValues(p));
        int rows = 0;
        while (s.step()) {
            // Counts rows; the value in the COUNT column plays no part.
            ++rows;
        }
        return rows == 0 ? 1 : 0;
    } catch (const std::exception& e) {
        logFailure("doesPlayerExist", e);
        return 0;
    }
}

// Adds one copy of a card to the club: a new row with COUNT 1 for a card not held, else COUNT
// raised by one. Returns 1 only for a new row; 0 means a further copy or a failure, which is told
// apart only in the log.
int dbAccess::InsertIntoPlayerSave(const PlayerRecord& p) {
    // Encoding the record back into cells lets a cell that was NULL in the catalogue be bound as
    // NULL again, instead of as an empty text or 0.
    const Record cells = encodePlayer(p);
    auto f = [&](PlayerRecord::Cell c) { return sqlValue(cells[c]); };
    try {
        if (doesPlayerExist(p) == 1) {
            Statement& s = prepare(
                "INSERT INTO savedPlayers(ID,NAME,RATING,POSITION,PACE,SHOOT,PASSING,DRIBBLING,"
                "DEFENDING,PHYSICAL,NATION,CLUB,FACE,LEAGUE,CLASSWORTH,ISACTIVE,ISNEWTOTW,CLASSID,"
                "VALUE,COUNT ) VALUES (@Id, @Name, @Rating, @Position, @Pace, @Shoot, @Passing, "
                "@Dribbling, @Defending, @Physical, @Nation, @Club, @Face, @League, @Classworth, "
                "@IsActive, @IsNewTOTY, @ClassId, @Value, @Count); ",
                {});
            // Binding by name makes the order of these calls free, but each name must match the
            // statement's letter for letter, case included, or bind() throws.
            s.bind("@Id", f(PlayerRecord::Id));
            s.bind("@ClassId", f(PlayerRecord::Quality));
            s.bind("@Name", f(PlayerRecord::Name));
            s.bind("@Rating", f(PlayerRecord::Rating));
            s.bind("@Position", f(PlayerRecord::Position));
            s.bind("@Pace", f(PlayerRecord::Pace));
            s.bind("@Shoot", f(PlayerRecord::Shoot));
            s.bind("@Passing", f(PlayerRecord::Passing));
            s.bind("@Dribbling", f(PlayerRecord::Dribbling));
            s.bind("@Defending", f(PlayerRecord::Defending));
            s.bind("@Physical", f(PlayerRecord::Physical));
            s.bind("@Nation", f(PlayerRecord::Nation));
            s.bind("@Club", f(PlayerRecord::Club));
            s.bind("@Face", f(PlayerRecord::Face));
            s.bind("@League", f(PlayerRecord::League));
            s.bind("@Classworth", f(PlayerRecord::ClassWorth));
            s.bind("@IsActive", f(PlayerRecord::Active));
            // The drawable mark goes into the column ISNEWTOTW, the one the random draws filter
            // on; only the parameter is spelled differently.
            s.bind("@IsNewTOTY", f(PlayerRecord::Drawable));
            s.bind("@Value", f(PlayerRecord::Value));
            s.bind("@Count", intValue(1));
            s.run();
            return 1;
        }
        runStatement("UPDATE savedPlayers SET count = count + 1 WHERE ID = ? AND CLASSID = ?",
                     {f(PlayerRecord::Id), f(PlayerRecord::Quality)});
        return 0;
    } catch (const std::exception& e) {
        logFailure("InsertIntoPlayerSave", e);
        return 0;
    }
}

// The sense is reversed here too: 0 means the club holds at least two copies, 1 means one copy,
// none, or a failed query.
int dbAccess::moreThanOnePlayer(const PlayerRecord& p) {
    try {
        Statement& s = prepare(
            "SELECT count FROM savedPlayers WHERE ID = ? AND CLASSID = ? AND count > 1",
            cardKeyValues(p));
        while (s.step()) {
            Field c = s.column(0);
            if (c && !c->empty()) {
                return 0;
            }
        }
        return 1;
    } catch (const std::exception& e) {
        logFailure("moreThanOnePlayer", e);
        return 1;
    }
}

// Takes one copy of a card out of the club. With COUNT 3 the row goes to 2 and the result is 0;
// with COUNT 1 the row is deleted and the result is 1. A failure is logged and also gives 0.
int dbAccess::DeleteSavedPlayer(const PlayerRecord& p) {
    std::vector<SqlValue> key = cardKeyValues(p);
    try {
        if (moreThanOnePlayer(p) == 1) {
            runStatement("delete from savedPlayers WHERE ID = ? AND CLASSID = ?", key);
            return 1;
        }
        runStatement("UPDATE savedPlayers SET count = count - 1 WHERE ID = ? AND CLASSID = ?", key);
        return 0;
    } catch (const std::exception& e) {
        logFailure("DeleteSavedPlayer", e);
        return 0;
    }
}

// Looks a card up by its "id:quality" key. Unlike the functions that change the club's cards, it
// does not catch errors, so a DbError reaches the caller.
std::optional<PlayerRecord> dbAccess::selectSingleSavedPlayer(std::string_view playerId) {
    auto [id, quality] = splitPlayerKey(playerId);
    PlayerList rows = readPlayers("select * from savedPlayers WHERE ID = ? AND CLASSID = ? LIMIT 1",
                                  {textValue(id), textValue(quality)});
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

PlayerList dbAccess::selectSavedPlayersCard(std::string_view cardId, int offset) {
    // The card id is compared whole here, while appendFilters cuts its quality to two characters.
    // The class value is bound first and the offset second, following the placeholders.
    return readPlayers("select * from savedPlayers WHERE NAME not null AND classid = ?" +
                        std::string(clubOrder) + std::string(clubPage),
                    {textValue(cardId), intValue(offset)});
}

PlayerList dbAccess::selectSavedPlayersNation(std::string_view nationId, int offset) {
    return readPlayers("select * from savedPlayers WHERE NAME not null AND nation = ?" +
                        std::string(clubOrder) + std::string(clubPage),
                    {textValue(nationId), intValue(offset)});
}

PlayerList dbAccess::selectSavedPlayersClub(std::string_view clubId, int offset) {
    return readPlayers("select * from savedPlayers WHERE NAME not null AND club = ?" +
                        std::string(clubOrder) + std::string(clubPage),
                    {textValue(clubId), intValue(offset)});
}

PlayerList dbAccess::selectAllSavedPlayers() {
    // Has no page limit: the whole club is read at once.
    return readPlayers("select * from savedPlayers WHERE NAME not null" + std::string(clubOrder));
}

PlayerList dbAccess::selectSavedPlayersFilter(std::string_view nationId, std::string_view leagueId,
                                              std::string_view clubId, std::string_view quality,
                                              std::string_view position,
                                              const PlayerMap& currentPlayers, int offset,
                                              bool isSBC) {
    std::string sql = "select * from savedPlayers WHERE NAME not null ";
    std::vector<SqlValue> params;
    for (const auto& [key, card] : currentPlayers) {
        // A card without a name must be skipped: NAME <> NULL is not true for any row, so a single
        // such card would empty the whole list.
        if (card.isNull(PlayerRecord::Name)) {
            continue;
        }
        // An exact comparison that ignores ASCII case, as LIKE did, but no
        // pattern: a name holding % or _ leaves out only that name.
        sql += "AND NAME <> ? COLLATE NOCASE ";
        // Cards are left out by name, not by key, so other versions of a player already in the
        // list disappear as well.
        params.push_back(textValue(card.name));
    }
    appendFilters(sql, params, nationId, leagueId, clubId, quality, position);
    // For a challenge only cards with a spare copy are offered, so giving one up leaves a copy in
    // the club.
    if (isSBC) {
        sql += " AND count > 1";
    }
    sql += clubOrder;
    sql += clubPage;
    params.push_back(intValue(offset));
    return readPlayers(sql, params);
}

PlayerList dbAccess::selectSellPlayersFilter(std::string_view nationId, std::string_view leagueId,
                                             std::string_view clubId, std::string_view quality,
                                             std::string_view position, int offset) {
    std::string sql = "select * from savedPlayers WHERE NAME not null ";
    std::vector<SqlValue> params;
    appendFilters(sql, params, nationId, leagueId, clubId, quality, position);
    // The same condition stands in selectSellAllPlayersFilter and AllPlayersSold. The three must
    // stay alike, or the list shown, the price paid and the rows reduced would cover different
    // cards.
    sql += " AND count > 1 AND isActive = 1";
    sql += clubOrder;
    sql += clubPage;
    params.push_back(intValue(offset));
    return readPlayers(sql, params);
}

std::int64_t dbAccess::selectSellAllPlayersFilter(std::string_view nationId,
                                                  std::string_view leagueId,
                                                  std::string_view clubId, std::string_view quality,
                                                  std::string_view position) {
    // Sums the bulk price of each matching card's spares. Rounding happens per card, not on the
    // total: cards of 750 and 60, each held twice, give 200 and 60, so 260, and not a rounded
    // fifth of 810.
    std::string sql = "select value, count from savedPlayers WHERE NAME not null ";
    std::vector<SqlValue> params;
    appendFilters(sql, params, nationId, leagueId, clubId, quality, position);
    sql += " AND count > 1 AND isActive = 1";
    sql += clubOrder;
    std::int64_t sum = 0;
    for (const Record& r : readList(sql, params)) {
        if (!r[0]) {
            continue;
        }
        auto value = parseInt(*r[0]);
        auto count = parseInt(text(r, 1));
        // A cell that is not a whole number stops the whole sum with an error, rather than
        // producing a price with one card silently left out.
        if (!value || !count) {
            throw DbError("not a whole number in a sale: value '" + *r[0] + "', count '" +
                          text(r, 1) + "'");
        }
        sum += bulkSalePrice(*value, *count);
    }
    return sum;
}

int dbAccess::AllPlayersSold(std::string_view nationId, std::string_view leagueId,
                             std::string_view clubId, std::string_view quality,
                             std::string_view position) {
    // Sets the count to 1 instead of deleting rows, so the club keeps one copy of each card sold,
    // as bulkSalePrice assumes.
    std::string sql = "UPDATE savedPlayers SET COUNT = 1 WHERE NAME not null ";
    std::vector<SqlValue> params;
    appendFilters(sql, params, nationId, leagueId, clubId, quality, position);
    sql += " AND count > 1 AND isActive = 1";
    runStatement(sql, params);
    // SQLite reports the rows changed by the latest completed change on this connection, so this
    // must be read before another statement writes. It counts cards, not copies: a row going from
    // 3 to 1 counts once.
    return sqlite3_changes(dbcon_->get());
}

PlayerList dbAccess::selectBuyPlayersFilter(const RecordMap& playerQualities,
                                            std::string_view nationId, std::string_view leagueId,
                                            std::string_view clubId, std::string_view quality,
                                            std::string_view position, std::string_view enoughMoney,
                                            int offset) {
    // Looks the balance up in the club of the same data folder and passes it on. coinManager
    // answers 0 for a club it cannot read, so the coin filter then lets through only cards with a
    // value of 0 or less.
    return selectBuyPlayersFilter(playerQualities, nationId, leagueId, clubId, quality, position,
                                  enoughMoney, offset,
                                  coinManager(ViewHandle{}, dataFolder_).balance());
}

PlayerList dbAccess::selectBuyPlayersFilter(const RecordMap& playerQualities,
                                            std::string_view nationId, std::string_view leagueId,
                                            std::string_view clubId, std::string_view quality,
                                            std::string_view position, std::string_view enoughMoney,
                                            int offset, std::int64_t balance) {
    // Without a quality there is no table to select from, and the statement would consist of an
    // ORDER BY alone.
    if (playerQualities.empty()) {
        return {};
    }
    std::string sql;
    std::vector<SqlValue> params;
    std::size_t i = 0;
    // Builds one SELECT per quality table and joins them with UNION. Each SELECT has its own
    // placeholders, so the filter values are repeated for every table. Two qualities with a nation
    // filter and the coin filter bind nation, balance, nation, balance and finally the offset,
    // five values in all.
    for (const auto& [q, row] : playerQualities) {
        requireQualityTable(q);
        sql += "select * from " + quoteIdentifier(q) + " WHERE NAME not null ";
        appendFilters(sql, params, nationId, leagueId, clubId, quality, position);
        if (enoughMoney != "defaultCoin") {
            sql += " AND value <= ?";
            params.push_back(intValue(balance));
        }
        // No UNION follows the last table, as the order and page clauses come next and apply to
        // the joined result.
        if (++i < playerQualities.size()) {
            sql += " UNION ";
        }
    }
    sql += clubOrder;
    sql += clubPage;
    params.push_back(intValue(offset));
    return readPlayers(sql, params);
}

// Runs a query that yields one number in its first column. A missing row, a text that is no whole
// number and a failed query all give 0, the last one with a log entry, so a screen showing counts
// still opens.
int dbAccess::countQuery(std::string_view sql, const std::vector<SqlValue>& params) {
    try {
        Statement& s = prepare(sql, params);
        if (!s.step()) {
            return 0;
        }
        auto v = parseInt(text(s.row(), 0, "0"));
        return v ? static_cast<int>(*v) : 0;
    } catch (const std::exception& e) {
        logFailure("count", e);
        return 0;
    }
}

int dbAccess::getPlayerCountClass(std::string_view playerClass) {
    // count(name) counts rows whose name is not NULL. A card held three times is one row and
    // counts once.
    return countQuery("SELECT count(name) FROM savedPlayers WHERE classId = ?",
                      {textValue(playerClass)});
}
int dbAccess::getPlayerCountNation(std::string_view playerNation) {
    return countQuery("SELECT count(name) FROM savedPlayers WHERE nation = ?",
                      {textValue(playerNation)});
}
int dbAccess::getPlayerCountClub(std::string_view playerClub) {
    return countQuery("SELECT count(name) FROM savedPlayers WHERE club = ?",
                      {textValue(playerClub)});
}
int dbAccess::getPlayerCountClub() {
    // Without a club argument the whole club is counted.
    return countQuery("SELECT count(name) FROM savedPlayers", {});
}

int dbAccess::getMaxPlayerCountClass(std::string_view playerClass) {
    try {
        // The table check throws and runs outside countQuery's own handler, so it is caught here
        // to keep the rule that a failure counts as 0.
        requireQualityTable(playerClass);
    } catch (const std::exception& e) {
        logFailure("getMaxPlayerCountClass", e);
        return 0;
    }
    return countQuery("SELECT count(name) FROM " + quoteIdentifier(playerClass), {});
}

// Adds up the cards of several quality tables, optionally only those where column equals value.
// The column name is pasted into the SQL, so callers pass a fixed name.
int dbAccess::sumOfCounts(const RecordList& qualities, std::string_view column,
                          const Field& value) {
    int sum = 0;
    try {
        std::string sql;
        for (const Record& q : qualities) {
            std::string code = text(q, 0);
            requireQualityTable(code);
            if (!sql.empty()) {
                // UNION ALL is needed because plain UNION drops equal rows: two tables with 40
                // cards each would yield a single 40 instead of 80.
                sql += " UNION ALL ";
            }
            sql += "SELECT count(name) FROM " + quoteIdentifier(code);
            if (value) {
                // ?1 names the same parameter in every SELECT, so the value is bound once however
                // many tables there are.
                sql += " WHERE " + std::string(column) + " = ?1";
            }
        }
        if (sql.empty()) {
            return 0;
        }
        Statement& s = prepare(sql, value ? std::vector<SqlValue>{textValue(*value)}
                                          : std::vector<SqlValue>{});
        while (s.step()) {
            sum += static_cast<int>(s.columnInt(0));
        }
        return sum;
    } catch (const std::exception& e) {
        logFailure("getMaxPlayerCount", e);
        return sum;
    }
}

int dbAccess::getMaxPlayerCountNation(const RecordList& playerQualities,
                                      std::string_view playerNation) {
    return sumOfCounts(playerQualities, "nation", std::string(playerNation));
}
int dbAccess::getMaxPlayerCountClub(const RecordList& playerQualities,
                                    std::string_view playerClub) {
    return sumOfCounts(playerQualities, "club", std::string(playerClub));
}
int dbAccess::getMaxPlayerCountAll(const RecordList& playerQualities) {
    // With no value the WHERE clause is left out, so the empty column name does not reach the
    // statement.
    return sumOfCounts(playerQualities, "", std::nullopt);
}

// ---- saved packs ----

int dbAccess::InsertIntoPackSave(std::string_view PackName,
                                 const std::vector<std::string>& selectedPlayers,
                                 std::string_view score, std::string_view selectedPack) {
    // Saves an opened pack under a name. Returns 1 when it was stored and 0 when the name is taken
    // or something failed; an existing pack is not overwritten.
    try {
        if (selectedPlayers.size() > 12) {
            throw DbError("a saved pack holds at most 12 cards, got " +
                          std::to_string(selectedPlayers.size()));
        }
        if (prepare("SELECT 1 FROM savedPacks WHERE packName = ?", {textValue(PackName)}).step())
            return 0;
        // The column list, the placeholders and the values grow together and must stay in step.
        // Two cards give packName, player0, player1, score, selectedPack with five placeholders;
        // the player columns not named keep the table's default.
        std::string columns = "packName";
        std::string values = "?";
        std::vector<SqlValue> params{textValue(PackName)};
        for (std::size_t i = 0; i < selectedPlayers.size(); ++i) {
            columns += ", player" + std::to_string(i);
            values += ", ?";
            params.push_back(textValue(selectedPlayers[i]));
        }
        columns += ", score, selectedPack";
        values += ", ?, ?";
        params.push_back(textValue(score));
        params.push_back(textValue(selectedPack));
        runStatement("INSERT INTO savedPacks (" + columns + ") VALUES (" + values + ")", params);
        return 1;
    } catch (const std::exception& e) {
        logFailure("InsertIntoPackSave", e);
        return 0;
    }
}

RecordList dbAccess::selectAllSavedPacks(int offset) {
    // The cast sorts scores as numbers; as text, "90" would come before "100". A page here holds
    // ten rows.
    return readList(
        "select * from savedPacks ORDER BY CAST(score AS INTEGER) DESC LIMIT 10 OFFSET ?",
        {intValue(offset)});
}

std::string dbAccess::bestSavedPack() {
    Statement& s =
        prepare("SELECT * FROM savedPacks ORDER BY CAST(score AS INTEGER) DESC LIMIT 1", {});
    if (!s.step()) {
        return "0";
    }
    // The score is found by position, as the last column but one, so a column added at the end of
    // savedPacks would shift it. No saved pack and a NULL score both give "0".
    Field score = s.column(s.columnCount() - 2);
    return score ? *score : "0";
}

void dbAccess::removeSelectedPack(std::string_view packName) {
    runStatement("DELETE FROM savedPacks WHERE packName = ?", {textValue(packName)});
}

// ---- owned packs ----

RecordMap dbAccess::selectAllMySavedPacks() {
    return readMap("select * from savedMyPacks ORDER BY COUNT ASC");
}

// Works like doesPlayerExist: 1 means no row for this pack yet, 0 means there is one or the query
// failed.
int dbAccess::doesMyPackExist(std::string_view packId) {
    try {
        Statement& s = prepare("SELECT COUNT FROM savedMyPacks WHERE ID = ?", {textValue(packId)});
        int rows = 0;
        while (s.step()) {
            ++rows;
        }
        return rows == 0 ? 1 : 0;
    } catch (const std::exception& e) {
        logFailure("doesMyPackExist", e);
        return 0;
    }
}

// Adds count packs of one kind, with a new row for the first and a higher count afterwards. Errors
// are logged and not passed on, so the caller does not learn that nothing was stored.
void dbAccess::insertOrUpdateMyPack(std::string_view packId, std::int64_t count) {
    try {
        if (doesMyPackExist(packId) == 1) {
            Statement& s =
                prepare("INSERT INTO savedMyPacks(ID,COUNT ) VALUES (@Id, @Count); ", {});
            s.bind("@Id", textValue(packId));
            s.bind("@Count", intValue(count));
            s.run();
        } else {
            runStatement("UPDATE savedMyPacks SET count = count + ? WHERE ID = ?",
                         {intValue(count), textValue(packId)});
        }
    } catch (const std::exception& e) {
        logFailure("insertOrUpdateMyPack", e);
    }
}

void dbAccess::removeMySavedPack(std::string_view packId) {
    try {
        // The row stays when its count reaches 0, and insertOrUpdateMyPack then adds to it instead
        // of inserting.
        runStatement("UPDATE savedMyPacks SET count = count - 1 WHERE ID = ?", {textValue(packId)});
    } catch (const std::exception& e) {
        logFailure("removeMySavedPack", e);
    }
}

// ---- squads ----

int dbAccess::InsertIntoSquadSave(std::string_view SquadName, std::string_view formation,
                                  const std::vector<std::string>& selectedPlayers,
                                  std::string_view rating, std::string_view chemistry) {
    try {
        if (selectedPlayers.size() > SquadRecord::slots) {
            throw DbError("a squad has 11 slots, got " + std::to_string(selectedPlayers.size()));
        }
        // Both numbers are parsed before the transaction starts, so bad input is refused without
        // touching the squad saved earlier.
        auto r = parseInt(rating);
        auto c = parseInt(chemistry);
        if (!r || !c) {
            throw DbError("rating '" + std::string(rating) + "' or chemistry '" +
                          std::string(chemistry) + "' is not a whole number");
        }
        // Delete and insert together: a failed insert must not lose the
        // squad saved before under that name.
        Transaction tx(dbcon());
        runStatement("DELETE FROM savedSquads WHERE squadName = ?", {textValue(SquadName)});
        dbcmd_.finalize();
        std::vector<SqlValue> params{textValue(SquadName), textValue(formation)};
        for (std::size_t i = 0; i < SquadRecord::slots; ++i) {
            // A short list is filled up with empty texts, so each of the eleven player columns
            // gets a value and an empty slot reads back as "".
            params.push_back(textValue(i < selectedPlayers.size() ? selectedPlayers[i] : ""));
        }
        // The overall value stored is rating plus chemistry: "84" and "95" are saved as "179". It
        // is kept as text, which is why the squad lists cast it before sorting.
        params.push_back(textValue(std::to_string(*r + *c)));
        runStatement("INSERT INTO savedSquads (squadName, formation, player0, player1, player2, "
                     "player3, player4, player5, player6, player7, player8, player9, player10, "
                     "overall) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     params);
        // The statement is given back before the commit, so none of this object's is still in use
        // when the transaction ends.
        dbcmd_.finalize();
        tx.commit();
        return 1;
    } catch (const std::exception& e) {
        logFailure("InsertIntoSquadSave", e);
        return 0;
    }
}

SquadList dbAccess::selectAllSavedSquads(int offset) {
    return readSquads("SELECT * FROM savedSquads WHERE squadName not null ORDER BY CAST(overall AS "
                    "INTEGER) DESC LIMIT 10 OFFSET ?",
                    {intValue(offset)});
}

SquadList dbAccess::selectAllPlayableSavedSquads() {
    // A squad is playable when all eleven slots are filled. A NULL slot fails the test just like
    // an empty one, because NULL != '' is not true.
    return readSquads(
        "SELECT * FROM savedSquads WHERE player0 != '' AND player1 != '' AND player2 != '' AND "
        "player3 != '' AND player4 != '' AND player5 != '' AND player6 != '' AND player7 != '' "
        "AND player8 != '' AND player9 != '' AND player10 != '' ORDER BY CAST(overall AS INTEGER) "
        "DESC");
}

std::optional<SquadRecord> dbAccess::selectSingleSavedSquad(std::string_view squadName) {
    return lastSquadOf(readSquads("SELECT * FROM savedSquads WHERE squadName = ?", {textValue(squadName)}));
}

std::vector<std::string> dbAccess::selectSingleSquad(std::string_view squadName) {
    RecordList rows =
        readList("SELECT * FROM savedSquads WHERE squadName = ?", {textValue(squadName)});
    std::vector<std::string> out;
    if (rows.empty()) {
        return out;
    }
    // Returns the raw cells in table order, with NULL turned into an empty text. Of several rows
    // with this name the last is used, as in lastSquadOf. An unknown name gives an empty vector.
    for (const Field& f : rows.back()) {
        out.push_back(f.value_or(""));
    }
    return out;
}

Record dbAccess::bestSavedSquad() {
    Statement& s =
        prepare("SELECT * FROM savedSquads ORDER BY CAST(overall AS INTEGER) DESC LIMIT 1", {});
    // Holds the overall value first and the formation second, and both stay NULL when no squad is
    // saved. The overall is read as the last column and the formation as the second, so the result
    // depends on the column order of savedSquads.
    Record out(2);
    if (s.step()) {
        out[0] = s.column(s.columnCount() - 1);
        out[1] = s.column(1);
    }
    return out;
}

void dbAccess::removeSelectedSquad(std::string_view squadName) {
    runStatement("DELETE FROM savedSquads WHERE squadName = ?", {textValue(squadName)});
}

SquadList dbAccess::selectAllPresavedSquads() {
    // Ascending order, so the weakest opponent comes first; the club's own squads are listed
    // strongest first.
    return readSquads("SELECT * FROM presavedsquads WHERE squadName not null ORDER BY CAST(overall "
                    "AS INTEGER) ASC");
}

std::optional<SquadRecord> dbAccess::selectSinglePresavedSquad(std::string_view squadName) {
    return lastSquadOf(readSquads("SELECT * FROM presavedsquads WHERE squadName = ?", {textValue(squadName)}));
}

// ---- challenges ----

RecordList dbAccess::SelectSubCategorySBC() {
    // A NULL category is left out together with an empty one, since NULL != '' is not true.
    return readList("select * from sbc where category != '' ");
}
RecordList dbAccess::SelectSelectionSBC() {
    return readList("select * from sbc where subcategory != '' ");
}
RecordMap dbAccess::SelectSavedSBC() {
    return readMap("select * from savedsbc");
}

void dbAccess::insertSBC(std::string_view id, std::string_view Category,
                         std::string_view SubCategory) {
    // SQLite ignores case in table names, so this writes to the same table that SelectSavedSBC
    // reads as savedsbc. Errors are not caught here and reach the caller.
    runStatement("INSERT INTO savedSBC (id, Category, SubCategory) VALUES (?, ?, ?)",
                 {textValue(id), textValue(Category), textValue(SubCategory)});
}

SbcInfoRecord dbAccess::getChoosenSbc(std::string_view sbcId) {
    // For an unknown id the record has all its columns, each of them NULL, so callers must test a
    // cell rather than the size of the record.
    return readSingle("SELECT * FROM sbcinfo WHERE id = ?", {textValue(sbcId)});
}
SbcRecord dbAccess::getChoosenSbcSelection(std::string_view sbcId) {
    return readSingle("SELECT * FROM sbc WHERE id = ?", {textValue(sbcId)});
}
SbcRecord dbAccess::getChoosenSbcCategory(std::string_view sbcId) {
    return readSingle("SELECT * FROM sbc WHERE id = ?", {textValue(sbcId)});
}

void dbAccess::ClearAll() {
    // Gives back the last query's statement first, so no read of this object is still open on the
    // tables about to be emptied.
    dbcmd_.finalize();
    Transaction tx(dbcon());
    // The five deletes run inside one transaction: if one of them fails, the exception skips the
    // commit and the destructor rolls the others back, so the club is not left half cleared.
    dbcon().exec("delete from savedPacks; delete from savedMyPacks; delete from savedPlayers; "
                 "delete from savedSBC; delete from savedSquads");
    tx.commit();
}

} // namespace tavrin::data
