// dbAccess: the game's only way into its three databases. A caller opens one
// file, runs one or a few operations and closes it again at once; no
// connection is held across frames. Behind OpenDB/CloseDB the connection
// comes from the thread's ConnectionPool and goes back to it, with its
// prepared statements and the file's table names, so a bracket costs what
// bare SQLite costs; a file replaced on disk is opened anew. Every operation binds its values as
// statement parameters (filter values, names, ids, counts, the balance), and a
// quality code is used as a table name only after it was found among the
// tables of the open file. Rows come back as records of optional texts in one
// of three shapes: a RecordList, a RecordMap keyed by field 0 in row order, or
// a single Record.
//
// Failures follow two rules, as each operation says: either the DbError
// propagates and ends the calling step, or it is logged ("ERROR:" + message)
// and a fixed default is returned.
#pragma once

#include "data/PackRecord.h"
#include "data/PlayerRecord.h"
#include "data/SquadRecord.h"
#include "data/Records.h"
#include "data/Schema.h"
#include "data/Sqlite.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::data {

// A uniform integer in [minInclusive, maxExclusive).
using RandomSource = std::function<int(int minInclusive, int maxExclusive)>;

// The five screen filters; a filter at its no-filter value ("defaultNation",
// "defaultLeague", "defaultClub", "defaultCard", "defaultPosition") adds
// nothing.
struct ClubFilters {
    std::string nationId = "defaultNation";
    std::string leagueId = "defaultLeague";
    std::string clubId = "defaultClub";
    std::string quality = "defaultCard";
    std::string position = "defaultPosition";
};

// Parses a pack's position filter: a comma-separated list of quoted codes
// ('GK','CB' or "GK", "CB"). Empty text gives an empty list. Returns false for
// anything else (an unquoted or unterminated item, an empty item or code).
bool parsePositionFilter(std::string_view filter, std::vector<std::string>& codes);

// Upper end of the guarantee band of selectRandomSinglePlayerOverride.
int overrideUpperRating(std::string_view quality, int overrideRating);

// Coins a bulk sale yields for one card: ceil(value * 0.2 * (count - 1) / 100)
// * 100, in single precision, but never more than value * (count - 1) (no
// copy sells for more than its value); 0 when value <= 0 or count < 2.
std::int64_t bulkSalePrice(std::int64_t value, std::int64_t count);

class dbAccess {
public:
    // The data folder defaults to tavrin::paths::data() at OpenDB; the random
    // source to tavrin::Random::global().
    dbAccess();
    explicit dbAccess(std::filesystem::path dataFolder, RandomSource random = {});
    ~dbAccess();
    dbAccess(const dbAccess&) = delete;
    dbAccess& operator=(const dbAccess&) = delete;
    dbAccess(dbAccess&&) noexcept = default;
    // Gives back this object's connection first.
    dbAccess& operator=(dbAccess&& other) noexcept;

    // ---- connection ----
    // Opens data folder / p. An open file is closed first. Throws DbError
    // when the file is missing (it is never created here: only the install
    // step puts databases in place) or cannot be opened.
    void OpenDB(std::string_view p);
    // Releases the statement and gives the connection back; harmless when
    // closed.
    void CloseDB();
    bool isOpen() const { return dbcon_ != nullptr; }
    const std::string& filepath() const { return filepath_; }
    const std::string& connection() const { return connection_; }
    // The open connection, for a Transaction bracket over several operations.
    const Connection& dbcon() const;

    // Runs any SQL text on the open file and returns its rows (developer
    // tools and the scenario runner; never fed with player input).
    RecordList query(std::string_view sql, const std::vector<SqlValue>& params = {});

    // Draws remember which rows match a filter, per card file. A replaced
    // file (new file number, size or time) is noticed by itself; code that
    // rewrites a card file in place within one run (test fixtures) calls this.
    static void forgetCatalogueCache();

    // True when the open file has a table of exactly this name (bound).
    bool hasTable(std::string_view name);

    // ---- catalogue (info20.db); failures propagate ----
    // The packs by id, in table order.
    PackMap selectAllPacks();
    // nullopt for an unknown id.
    std::optional<PackRecord> selectSinglePack(std::string_view packNum);
    RecordList selectAllPlayerQualities();
    RecordMap selectAllQualities();
    // Qualities whose sortQuality is not -1.
    RecordMap selectAllTransferQualities();
    RecordList selectPlayerClass(std::string_view playerClassQuality);
    RecordList selectAllPlayerNations();
    RecordMap selectAllNations();
    RecordMap selectAllLeagues();
    RecordMap selectAllClubs();
    RecordMap selectAllFormations();

    // ---- cards (players20.db); failures propagate ----
    // One random card with both flags set, of that quality, filtered by the
    // non-empty nation, league and position filter. For "gr" a roll of 1..99
    // at or below 64 leaves out cards 1 to 30. Empty when nothing matches.
    // Throws DbError for a quality that names no table or a malformed
    // position filter (logged).
    PlayerList selectRandomSinglePlayer(std::string_view playerQuality,
                                        std::string_view playerNation,
                                        std::string_view playerLeague,
                                        std::string_view playerPosition);
    // One random drawable card rated overrideRating..overrideUpperRating();
    // nullopt when none. Throws DbError for an unknown quality.
    std::optional<PlayerRecord> selectRandomSinglePlayerOverride(std::string_view playerQuality,
                                                  int overrideRating);
    // The card named by a PlayerKey; nullopt when its quality names no table
    // (no SQL is built from it) or the card is missing.
    std::optional<PlayerRecord> selectSinglePlayer(std::string_view playerId);
    // 25 keys: a random permutation of 10 "gr", 10 "gc", 4 "gi" and 1 "ic"
    // cards. Throws DbError (logged) when the tables yield fewer.
    std::vector<std::string> selectPlayerChooserMultiplayerPlayers();

    // ---- club (saved20.db) ----
    // 1 when the club does NOT hold the card, 0 when it does or on failure.
    int doesPlayerExist(const PlayerRecord& player);
    // 1 when a new row was added, 0 when counted up or on failure.
    int InsertIntoPlayerSave(const PlayerRecord& player);
    // 0 when the club holds more than one copy, else 1 (also on failure).
    int moreThanOnePlayer(const PlayerRecord& player);
    // 1 when the row was deleted, 0 when the count was lowered or on failure.
    int DeleteSavedPlayer(const PlayerRecord& player);

    // Listings (pages of 12, best class then rating first); failures propagate.
    // nullopt when the club does not hold the card.
    std::optional<PlayerRecord> selectSingleSavedPlayer(std::string_view playerId);
    PlayerList selectSavedPlayersCard(std::string_view cardId, int offset);
    PlayerList selectSavedPlayersNation(std::string_view nationId, int offset);
    PlayerList selectSavedPlayersClub(std::string_view clubId, int offset);
    // Every club card with a name, best class then rating first (Best XI
    // reads the whole club at once); failures propagate.
    PlayerList selectAllSavedPlayers();
    // Leaves out every club card whose name equals (ignoring ASCII case) the
    // name of a card in currentPlayers; isSBC offers only cards held twice or
    // more.
    PlayerList selectSavedPlayersFilter(std::string_view nationId, std::string_view leagueId,
                                        std::string_view clubId, std::string_view quality,
                                        std::string_view position, const PlayerMap& currentPlayers,
                                        int offset, bool isSBC);

    // Selling: active cards held more than once.
    PlayerList selectSellPlayersFilter(std::string_view nationId, std::string_view leagueId,
                                       std::string_view clubId, std::string_view quality,
                                       std::string_view position, int offset);
    // Coins that selling every copy but one of each such card yields.
    std::int64_t selectSellAllPlayersFilter(std::string_view nationId, std::string_view leagueId,
                                            std::string_view clubId, std::string_view quality,
                                            std::string_view position);
    // Sets every such card back to one copy; returns the rows changed.
    int AllPlayersSold(std::string_view nationId, std::string_view leagueId,
                       std::string_view clubId, std::string_view quality,
                       std::string_view position);

    // Buying (players20.db): catalogue cards of the tradable qualities (keys of
    // playerQualities, each checked to be a table), affordable with the
    // club's balance (saved20.db) unless enoughMoney is "defaultCoin". Throws DbError for
    // a key that names no table.
    PlayerList selectBuyPlayersFilter(const RecordMap& playerQualities, std::string_view nationId,
                                      std::string_view leagueId, std::string_view clubId,
                                      std::string_view quality, std::string_view position,
                                      std::string_view enoughMoney, int offset);
    // The same with the balance the coins filter compares against given by
    // the caller (the club's balance as the screen shows it).
    PlayerList selectBuyPlayersFilter(const RecordMap& playerQualities, std::string_view nationId,
                                      std::string_view leagueId, std::string_view clubId,
                                      std::string_view quality, std::string_view position,
                                      std::string_view enoughMoney, int offset,
                                      std::int64_t balance);

    // Counts; failures are logged and give 0 (or the sum read so far).
    int getPlayerCountClass(std::string_view playerClass);
    int getPlayerCountNation(std::string_view playerNation);
    int getPlayerCountClub(std::string_view playerClub);
    int getPlayerCountClub();
    int getMaxPlayerCountClass(std::string_view playerClass);
    int getMaxPlayerCountNation(const RecordList& playerQualities, std::string_view playerNation);
    int getMaxPlayerCountClub(const RecordList& playerQualities, std::string_view playerClub);
    int getMaxPlayerCountAll(const RecordList& playerQualities);

    // ---- saved packs (saved20.db) ----
    // 1 on success. 0 when a saved pack of that name exists: checked before
    // the insert, so the refusal (which the player is told of) logs nothing;
    // 0 (logged) for more than 12 keys or a failing statement.
    int InsertIntoPackSave(std::string_view PackName,
                           const std::vector<std::string>& selectedPlayers, std::string_view score,
                           std::string_view selectedPack);
    RecordList selectAllSavedPacks(int offset);
    // Best score as text, "0" without saved packs.
    std::string bestSavedPack();
    void removeSelectedPack(std::string_view packName);

    // ---- owned packs (saved20.db) ----
    RecordMap selectAllMySavedPacks();
    // 1 when NO row exists, 0 when one does or on failure.
    int doesMyPackExist(std::string_view packId);
    void insertOrUpdateMyPack(std::string_view packId, std::int64_t count);
    void removeMySavedPack(std::string_view packId);

    // ---- squads ----
    // Replaces the squad of that name in one transaction (a failed insert
    // keeps the old squad). Up to 11 slot values; missing slots are empty.
    // 1 on success, 0 (logged) on failure or unparsable rating/chemistry.
    int InsertIntoSquadSave(std::string_view SquadName, std::string_view formation,
                            const std::vector<std::string>& selectedPlayers,
                            std::string_view rating, std::string_view chemistry);
    SquadList selectAllSavedSquads(int offset);
    SquadList selectAllPlayableSavedSquads();
    // nullopt when there is no squad of that name.
    std::optional<SquadRecord> selectSingleSavedSquad(std::string_view squadName);
    // The row's 14 texts (NULL as empty); empty list when there is no squad.
    std::vector<std::string> selectSingleSquad(std::string_view squadName);
    // {overall, formation} of the best squad; both absent without squads.
    Record bestSavedSquad();
    void removeSelectedSquad(std::string_view squadName);
    SquadList selectAllPresavedSquads();
    // nullopt when there is no opponent of that name.
    std::optional<SquadRecord> selectSinglePresavedSquad(std::string_view squadName);

    // ---- challenges ----
    RecordList SelectSubCategorySBC();
    RecordList SelectSelectionSBC();
    RecordMap SelectSavedSBC();
    void insertSBC(std::string_view id, std::string_view Category, std::string_view SubCategory);
    SbcInfoRecord getChoosenSbc(std::string_view sbcId);
    SbcRecord getChoosenSbcSelection(std::string_view sbcId);
    SbcRecord getChoosenSbcCategory(std::string_view sbcId);

    // Empties savedPacks, savedMyPacks, savedPlayers, savedSBC and savedSquads
    // of the open file together.
    void ClearAll();

private:
    Statement& prepare(std::string_view sql, const std::vector<SqlValue>& params);
    RecordList readList(std::string_view sql, const std::vector<SqlValue>& params = {});
    // The rows of a query, each decoded once into its table's struct.
    template <class Row>
    std::vector<Row> readDecoded(Row (*decode)(const Record&), std::string_view sql,
                                 const std::vector<SqlValue>& params = {});
    PlayerList readPlayers(std::string_view sql, const std::vector<SqlValue>& params = {});
    SquadList readSquads(std::string_view sql, const std::vector<SqlValue>& params = {});
    RecordMap readMap(std::string_view sql, const std::vector<SqlValue>& params = {});
    Record readSingle(std::string_view sql, const std::vector<SqlValue>& params = {});
    void runStatement(std::string_view sql, const std::vector<SqlValue>& params = {});
    int countQuery(std::string_view sql, const std::vector<SqlValue>& params);
    int sumOfCounts(const RecordList& qualities, std::string_view column, const Field& value);
    void requireQualityTable(std::string_view code);
    // A uniformly chosen row of "select * from <table> WHERE <where>", or
    // nothing.
    std::optional<Record> randomRow(const std::string& table, const std::string& where,
                                    const std::vector<SqlValue>& params);
    int roll(int minInclusive, int maxExclusive);

    std::filesystem::path dataFolder_;
    RandomSource random_;
    std::string filepath_;
    std::string connection_;
    std::string fileStamp_;
    std::shared_ptr<Connection> dbcon_;
    Statement dbcmd_;
};

} // namespace tavrin::data
