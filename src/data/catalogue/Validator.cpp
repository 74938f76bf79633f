// The catalogue validator (see Validator.h). Every table is read whole into
// memory first (the catalogue is a few megabytes), then the checks run over
// the rows with the same pack and squad rules the game uses.
#include "Validator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "Db.h"
#include "PackMath.h"
#include "SquadMath.h"

namespace tavrin::content {

namespace fs = std::filesystem;

namespace {

const std::set<std::string>& knownPositions() {
    // Built on first use and kept for the rest of the program, so the returned reference stays
    // good.
    static const std::set<std::string> p{"GK", "CB", "LB", "RB", "LWB", "RWB", "CDM", "CM", "CAM",
                                         "LM", "RM", "LW", "RW", "CF", "ST", "LF", "RF"};
    return p;
}

// Checks form only: digits, with a minus if allowed. Length is not limited, so range checks go
// through toInt, which copes with numbers that do not fit.
bool isInt(const std::string& s, bool allowNegative = false) {
    if (s.empty()) return false;
    std::size_t i = 0;
    if (allowNegative && s[0] == '-') i = 1;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Integer text as a number; numbers beyond long long read as its ends, so a
// hostile "99999999999999999999" fails its range check instead of throwing.
long long toInt(const std::string& s) {
    // Other text also reads as 0, so a check whose range includes 0 has to ask isInt as well.
    if (!isInt(s, true)) return 0;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars leaves `v` untouched when the number does not fit, so the sign in the text picks
    // the end.
    if (ec == std::errc::result_out_of_range) return s[0] == '-' ? LLONG_MIN : LLONG_MAX;
    return end == s.data() + s.size() ? v : 0;
}

// "#" followed by six or eight hexadecimal digits.
bool isColour(const std::string& s) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A missing column and a NULL cell both read as empty text, so the checks need only one test for
// "no value".
std::string text(const Cells& row, std::size_t i) { return i < row.size() && row[i] ? *row[i] : std::string(); }

// Keeps one entry per column, so the size can still be compared with the expected column count.
std::vector<std::string> texts(const Cells& row) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < row.size(); ++i) out.push_back(text(row, i));
    return out;
}

// One card in the two forms the rule code takes: `squad` for chemistry, rating and objectives,
// `pool` for the pack analysis.
struct CardRef {
    SquadCard squad;
    PoolCard pool;
    std::string face;
};

// Runs all checks of one folder and writes errors and counts into the caller's report. The checks
// are not independent: each leaves id sets, cards or formations in the members for the later ones,
// so they only work in the order run() calls them.
class Checker {
public:
    Checker(const fs::path& dir, const SchemaFile& schema, const ValidateOptions& o, ValidationReport& r)
        : dir_(dir), schema_(schema), opt_(o), r_(r) {}

    void run() {
        if (!fs::exists(dir_ / "info20.db") || !fs::exists(dir_ / "players20.db")) {
            err("folder " + dir_.string() + " has no info20.db and players20.db");
            return;
        }
        Db info(dir_ / "info20.db", true);
        Db players(dir_ / "players20.db", true);
        checkSchema(info, "info20.db", {});
        // load() queries these tables by name, so a missing one ends the run here, after
        // checkSchema has compared the file with the schema.
        for (const char* t : {"packs", "playerquality", "nations", "leagues", "clubs", "formations", "sbc", "sbcinfo",
                              "presavedsquads"})
            if (!hasTable(info, t)) return;
        load(info);
        checkQualities();
        // players20.db has one table per quality, so its schema can only be built once the codes
        // have been read from the other file.
        std::vector<std::string> codes;
        for (const auto& q : qualities_) codes.push_back(text(q, 0));
        checkSchema(players, "players20.db", codes);
        // The saved file is optional. When present it must match the schema and hold no rows.
        if (opt_.checkSaved && fs::exists(dir_ / "saved20.db")) {
            Db saved(dir_ / "saved20.db", true);
            checkSchema(saved, "saved20.db", {});
            for (const auto& t : saved.tableNames())
                if (!saved.query("SELECT 1 FROM " + quoteIdent(t) + " LIMIT 1").empty())
                    err("saved20.db table " + t + " is not empty");
        }
        // checkWorld fills the ids that loadCards looks up, and loadCards fills the pools
        // checkPacks draws from. Pack ids must be known before rewards are checked and formations
        // before squads, so challenges and opponents come after both. Pictures go last because
        // they need the names gathered on the way.
        checkWorld();
        loadCards(players);
        checkPacks(players);
        checkFormations();
        checkChallenges(info);
        checkOpponents();
        if (opt_.checkPictures) checkPictures();
    }

private:
    fs::path dir_;
    const SchemaFile& schema_;
    ValidateOptions opt_;
    ValidationReport& r_;

    std::vector<Cells> packs_, qualities_, nations_, leagues_, clubs_, formations_, sbc_, sbcInfo_, presaved_;
    std::set<std::string> nationIds_, leagueIds_, clubIds_, packIds_, qualityCodes_;
    // League id of each club, filled by checkWorld and compared with the league each card states.
    std::map<std::string, std::string> clubLeague_;
    // The key is ID and quality code, as in "12:gr", the form rewards, presets and squads use.
    // Squads under check point into these entries, so the map must not lose entries while one is
    // in use.
    std::map<std::string, CardRef> cards_;  // by player key
    // Cards by quality code, kept in row order because analysePack expects table order.
    std::map<std::string, std::vector<PoolCard>> pool_;
    // Holds only formations that could be read, so a squad naming a broken one is reported as
    // having no formation.
    std::map<std::string, FormationShape> formationShapes_;
    // Names met in "r" pictures, kept until checkPictures looks for the files.
    std::set<std::string> sbcPictures_;

    // Lists at most 200 errors. The next one adds the closing note, which brings the size to 201,
    // and after that neither branch applies.
    void err(const std::string& e) {
        if (r_.errors.size() < 200) r_.errors.push_back(e);
        else if (r_.errors.size() == 200) r_.errors.push_back("... more errors not listed");
    }

    bool hasTable(Db& db, const std::string& t) {
        auto names = db.tableNames();
        return std::find(names.begin(), names.end(), t) != names.end();
    }

    // Compares each table of the file with the same table built from the schema.
    void checkSchema(Db& db, const std::string& file, const std::vector<std::string>& codes) {
        // The schema is executed into an empty in-memory database, so both sides are described by
        // the same columns() call and no SQL text has to be compared.
        Db ref(":memory:", false);
        std::vector<std::string> statements;
        try {
            statements = schema_.statements(file, codes);
        } catch (const std::exception& e) {
            // An unusable quality code ends up here. It is reported and this file's comparison is
            // dropped, but the other checks still run.
            err(file + ": " + e.what());
            return;
        }
        for (const auto& s : statements) ref.exec(s);
        auto present = db.tableNames();
        for (const auto& t : ref.tableNames()) {
            if (std::find(present.begin(), present.end(), t) == present.end()) {
                err(file + ": table " + t + " is missing");
                continue;
            }
            auto want = ref.columns(t), have = db.columns(t);
            // Runs to the longer of the two lists, so a column missing or added at the end shows
            // up as "(none)".
            for (std::size_t i = 0; i < std::max(want.size(), have.size()); ++i) {
                std::string w = i < want.size() ? want[i] : "(none)", h = i < have.size() ? have[i] : "(none)";
                if (w != h) {
                    err(file + ": table " + t + " column " + std::to_string(i) + " is " + h + ", the schema has " + w);
                    // One inserted column shifts all that follow, so only the first difference is
                    // reported.
                    break;
                }
            }
        }
    }

    // The rows are read by column position from here on, which is why checkSchema compares the
    // column order too.
    void load(Db& info) {
        packs_ = info.query("SELECT * FROM packs");
        qualities_ = info.query("SELECT * FROM playerquality");
        nations_ = info.query("SELECT * FROM nations");
        leagues_ = info.query("SELECT * FROM leagues");
        clubs_ = info.query("SELECT * FROM clubs");
        formations_ = info.query("SELECT * FROM formations");
        sbc_ = info.query("SELECT * FROM sbc");
        sbcInfo_ = info.query("SELECT * FROM sbcinfo");
        presaved_ = info.query("SELECT * FROM presavedsquads");
        r_.packs = packs_.size();
        r_.qualities = qualities_.size();
        r_.nations = nations_.size();
        r_.leagues = leagues_.size();
        r_.clubs = clubs_.size();
        r_.formations = formations_.size();
        r_.opponents = presaved_.size();
    }

    // Fills `ids` as it checks. An empty id is not added, so an empty reference cannot match
    // later.
    void unique(const std::vector<Cells>& rows, const std::string& what, std::set<std::string>& ids) {
        for (const auto& row : rows) {
            std::string id = text(row, 0);
            if (id.empty()) err(what + " row with an empty id");
            else if (!ids.insert(id).second) err(what + " row Id=" + id + ": id appears twice");
        }
    }

    void checkQualities() {
        // Draw groups that have at least one quality, compared with 0 to 3 at the end.
        std::set<int> groups;
        for (const auto& q : qualities_) {
            std::string code = text(q, 0), where = "info20.db playerquality row Id=" + code + ": ";
            if (code.size() != 2 || !std::islower(static_cast<unsigned char>(code[0])) ||
                !std::islower(static_cast<unsigned char>(code[1])))
                err(where + "code is not two lower-case letters");
            if (!qualityCodes_.insert(code).second) err(where + "code appears twice");
            std::string sort = text(q, 2);
            // "1", "2" and "3" name their own group, and any other integer except "-1" falls into
            // group 0, so "7" counts for 0. "-1" joins no group, which keeps the quality out of
            // the draws.
            if (!isInt(sort, true)) err(where + "sortQuality '" + sort + "' is not an integer");
            else if (sort != "-1") groups.insert(sort == "1" || sort == "2" || sort == "3" ? std::stoi(sort) : 0);
            for (std::size_t c = 3; c <= 5; ++c)
                if (!isColour(text(q, c))) err(where + "column " + std::to_string(c) + " '" + text(q, c) + "' is not a colour");
        }
        for (const char* need : {"gr", "gc", "gi", "ic", "im", "ts", "ty"})
            if (!qualityCodes_.count(need)) err(std::string("info20.db playerquality: quality ") + need + " is missing");
        for (int g = 0; g < 4; ++g)
            if (!groups.count(g)) err("info20.db playerquality: draw group " + std::to_string(g) + " has no quality");
    }

    // Ids are collected for all three tables before the clubs are looked at, because each club has
    // to name a league that exists.
    void checkWorld() {
        unique(nations_, "info20.db nations", nationIds_);
        unique(leagues_, "info20.db leagues", leagueIds_);
        unique(clubs_, "info20.db clubs", clubIds_);
        // This looks at the row order, not just whether id 1 exists. Later checks refuse "1"
        // wherever a real nation is needed.
        if (nations_.empty() || text(nations_[0], 0) != "1") err("info20.db nations: the first row is not the placeholder Id=1");
        if (!leagueIds_.count("13")) err("info20.db leagues: league 13 is missing");
        for (const auto& c : clubs_) {
            clubLeague_[text(c, 0)] = text(c, 1);
            if (!leagueIds_.count(text(c, 1)))
                err("info20.db clubs row Id=" + text(c, 0) + ": league " + text(c, 1) + " does not exist");
        }
    }

    void loadCards(Db& players) {
        for (const auto& q : qualities_) {
            std::string code = text(q, 0);
            // checkSchema has already dealt with missing tables; querying one here would only
            // fail.
            if (!hasTable(players, code)) continue;
            // The market buys these at VALUE and a sale rounds up to 100, so a
            // cheaper card would sell for more than it costs (the game caps
            // the sale at VALUE; the catalogue keeps clear of the cap).
            const bool onMarket = text(q, 2) != "-1";
            auto rows = players.query("SELECT * FROM " + quoteIdent(code));
            std::set<std::string> ids;
            // The start values lie beyond the valid ratings 1 to 99, so when either side has no
            // cards the comparison at the end cannot report an error.
            int bestRest = 0, worstTop = 100;
            for (const auto& row : rows) {
                auto t = texts(row);
                std::string where = "players20.db " + code + " row ID=" + t[0] + ": ";
                // The fields below are read by fixed position, so a row of another width is
                // skipped and not counted as a card.
                if (t.size() != 19) {
                    err(where + "has " + std::to_string(t.size()) + " columns");
                    continue;
                }
                // The id is only added when it is an integer; a second insert of the same id
                // returns false and so reveals the duplicate.
                if (!isInt(t[0]) || !ids.insert(t[0]).second) err(where + "ID is not a unique integer");
                if (t[1] != code) err(where + "CLASSID is " + t[1]);
                if (t[2].empty()) err(where + "NAME is empty");
                // Requirement texts are split at these characters. With "mi:1." before the name,
                // parseChallenge would cut a name at its own dot or colon and the target would no
                // longer match the card.
                if (t[2].find_first_of(".:/") != std::string::npos) err(where + "NAME '" + t[2] + "' has . : or /");
                if (!isInt(t[3]) || toInt(t[3]) < 1 || toInt(t[3]) > 99) err(where + "RATING '" + t[3] + "' is not 1 to 99");
                if (!knownPositions().count(t[4])) err(where + "POSITION '" + t[4] + "' is unknown");
                for (std::size_t a = 5; a <= 10; ++a)
                    if (!isInt(t[a]) || toInt(t[a]) > 99) err(where + "attribute " + std::to_string(a) + " '" + t[a] + "' is not 0 to 99");
                if (!nationIds_.count(t[11]) || t[11] == "1") err(where + "NATION '" + t[11] + "' is not a nation");
                // The league is compared only for an existing club, so an unknown club gives one
                // error and not two.
                if (!clubIds_.count(t[12])) err(where + "CLUB '" + t[12] + "' does not exist");
                else if (clubLeague_[t[12]] != t[14]) err(where + "LEAGUE " + t[14] + " is not the league of club " + t[12]);
                if (t[13].empty()) err(where + "FACE is empty");
                if (t[16] != "0" && t[16] != "1") err(where + "ISACTIVE is '" + t[16] + "'");
                if (t[17] != "0" && t[17] != "1") err(where + "ISNEWTOTW is '" + t[17] + "'");
                // A number too long for long long reads as the largest value and so fails the
                // upper limit.
                if (!isInt(t[18]) || toInt(t[18]) <= 0 || toInt(t[18]) > kMaxCoinAmount)
                    err(where + "VALUE '" + t[18] + "' is not 1 to " + std::to_string(kMaxCoinAmount));
                else if (onMarket && toInt(t[18]) < 100)
                    err(where + "VALUE " + t[18] + " is under 100, the least a market sale pays");
                try {
                    std::size_t used = 0;
                    double worth = std::stod(t[15], &used);
                    // stod accepts a leading number, so "12x" is caught by the used length, 2 of
                    // 3. It also reads "nan" and "inf", which isfinite refuses. The throw goes to
                    // the handler below, so all failures share one message.
                    if (used != t[15].size() || !std::isfinite(worth)) throw std::invalid_argument(t[15]);
                } catch (...) {
                    err(where + "CLASSWORTH '" + t[15] + "' is not a number");
                }
                // A row with bad values is still stored. Otherwise each reward or squad naming the
                // card would add an error of its own.
                int rating = static_cast<int>(toInt(t[3]));
                int id = static_cast<int>(toInt(t[0]));
                // In gr, cards 1 to 30 must be rated at least as high as all the others. If the
                // lowest of them is 75, a 76 with ID 31 is an error, while another 75 is fine.
                if (code == "gr") {
                    if (id <= 30) worstTop = std::min(worstTop, rating);
                    else bestRest = std::max(bestRest, rating);
                }
                // The values follow the member order of SquadCard and PoolCard, so reordering
                // those structs would mix up fields without a compile error where the types agree.
                // ISACTIVE becomes `active` and ISNEWTOTW becomes `drawable`.
                CardRef ref{{code, t[2], t[4], t[11], t[12], t[14], rating},
                            {id, t[2], t[4], rating, t[11], t[14], t[16] == "1", t[17] == "1", toInt(t[18])},
                            t[13]};
                pool_[code].push_back(ref.pool);
                cards_[t[0] + ":" + code] = ref;
                ++r_.cards;
            }
            if (rows.empty()) err("players20.db " + code + ": the quality has no cards");
            if (code == "gr" && bestRest > worstTop)
                err("players20.db gr: a card above ID 30 is rated " + std::to_string(bestRest) +
                    ", above the lowest of cards 1 to 30 (" + std::to_string(worstTop) + ")");
        }
    }

    // A reward string: every item must name coins, an existing pack or an existing card.
    void checkReward(const std::string& reward, const std::string& where) {
        // No reward is allowed at this point; checkOpponents asks for one separately.
        if (reward.empty()) return;
        for (const auto& item : split(reward, '/')) {
            // "pa#5:2" splits into tag "pa" and value "5:2", two copies of pack 5. Without a "#"
            // the whole item is the tag and the value is empty, which the checks below refuse.
            auto hash = item.find('#');
            std::string tag = item.substr(0, hash), value = hash == std::string::npos ? "" : item.substr(hash + 1);
            if (tag == "co") {
                if (!isInt(value) || toInt(value) <= 0 || toInt(value) > kMaxCoinAmount)
                    err(where + "reward '" + item + "' is not a coin amount");
            } else if (tag == "pa") {
                auto p = split(value, ':');
                // The size test guards p[0] and p[1]. packIds_ must already be filled, or every
                // pack reward would be reported.
                if (p.size() != 2 || !packIds_.count(p[0]) || !isInt(p[1]) || toInt(p[1]) <= 0 ||
                    toInt(p[1]) > kMaxRewardPacks)
                    err(where + "reward '" + item + "' does not name an existing pack and a count");
            } else if (tag == "pl") {
                if (!cards_.count(value)) err(where + "reward '" + item + "' does not name an existing card");
            } else {
                err(where + "reward item '" + item + "' has an unknown kind");
            }
        }
    }

    void checkPacks(Db& players) {
        // Pack ids are collected first, both for the required packs at the end and for the rewards
        // checked later.
        unique(packs_, "info20.db packs", packIds_);
        std::vector<PoolQuality> qs;
        for (const auto& q : qualities_) qs.push_back({text(q, 0), text(q, 2)});
        // Set when the two free packs are found with the exact prices the game needs: 0 for pack 1
        // and -1 for pack 70.
        bool free0 = false, free70 = false;
        for (const auto& row : packs_) {
            auto t = texts(row);
            std::string where = "info20.db packs row Id=" + t[0] + ": ";
            if (t.size() != 13) {
                err(where + "has " + std::to_string(t.size()) + " columns");
                continue;
            }
            if (t[0] == "1" && t[5] == "0") free0 = true;
            if (t[0] == "70" && t[5] == "-1") free70 = true;
            if (!isInt(t[1])) err(where + "image number '" + t[1] + "' is not an integer");
            if (!isInt(t[2]) || toInt(t[2]) < 1 || toInt(t[2]) > 12) err(where + "card count '" + t[2] + "' is not 1 to 12");
            if (!isInt(t[4]) || toInt(t[4]) > 99) err(where + "guarantee rating '" + t[4] + "' is not 0 to 99");
            if (!t[3].empty() && !qualityCodes_.count(t[3])) err(where + "guarantee quality '" + t[3] + "' does not exist");
            if (!isInt(t[5], true) || toInt(t[5]) < -1 || toInt(t[5]) > kMaxCoinAmount)
                err(where + "price '" + t[5] + "' is not -1, 0 or a coin price up to " + std::to_string(kMaxCoinAmount));
            if (!t[7].empty() && (!nationIds_.count(t[7]) || t[7] == "1")) err(where + "nation filter '" + t[7] + "' is not a nation");
            if (!t[9].empty() && !leagueIds_.count(t[9])) err(where + "league filter '" + t[9] + "' is not a league");
            if (!isInt(t[10], true)) err(where + "label position '" + t[10] + "' is not an integer");
            if (!isColour(t[11])) err(where + "label colour '" + t[11] + "' is not a colour");
            // Exactly one character, so "12" or "07" fails although it is made of digits.
            if (!t[12].empty() && (t[12].size() != 1 || t[12][0] < '1' || t[12][0] > '7'))
                err(where + "weekday '" + t[12] + "' is not 1 to 7");
            // Built by position in the member order of PackDraw. A row that failed a check above
            // is analysed all the same, with 0 for any number that could not be read.
            PackDraw d{t[0], static_cast<int>(toInt(t[2])), t[3], static_cast<int>(toInt(t[4])), toInt(t[5]),
                       t[6], t[7], t[8], t[9]};
            PackAnalysis a = analysePack(d, qs, pool_);
            for (const auto& e : a.errors) err(where + e);
            // The queries repeat the analysis on the stored data, so they are left out when the
            // analysis has already found a gap.
            if (a.errors.empty()) checkDrawQueries(players, d, qs, a, where);
            // Applies only to packs with a price, since free ones cost 0 or -1. Equality counts as
            // an error as well: a pack of 5000 coins must be expected to bring less than 5000. The
            // cast drops the fraction for the message only.
            if (d.price > 0 && a.expectedSale >= static_cast<double>(d.price))
                err(where + "a quick sale of its cards is expected to bring " +
                    std::to_string(static_cast<long long>(a.expectedSale)) + " coins, more than its price " + t[5]);
        }
        if (!free0) err("info20.db packs: the free pack Id=1 with price 0 is missing");
        if (!free70) err("info20.db packs: the limited free pack Id=70 with price -1 is missing");
        for (const char* id : {"2", "3", "5", "20", "21"})
            if (!packIds_.count(id)) err(std::string("info20.db packs: pack Id=") + id + " named by rewards is missing");
    }

    // Runs the draw query the game builds for each reachable quality on the
    // file itself, so a value stored with the wrong type (a nation id that no
    // longer compares equal to the filter) is caught as the game would meet it.
    void checkDrawQueries(Db& players, const PackDraw& d, const std::vector<PoolQuality>& qs, const PackAnalysis& a,
                          const std::string& where) {
        for (const auto& q : qs) {
            if (q.sortQuality == "-1") continue;
            // The same mapping as in checkQualities, used here as an index into groupChance. If
            // one changes, the other has to follow.
            std::size_t g = q.sortQuality == "1" ? 1 : q.sortQuality == "2" ? 2 : q.sortQuality == "3" ? 3 : 0;
            // A group the odds never pick may lack a matching card, as no draw will ask for it.
            if (a.groupChance[g] <= 0) continue;
            // Filters are checked texts here: integers, and quoted upper-case codes.
            std::string sql = "SELECT count(*) FROM " + quoteIdent(q.code) + " WHERE ISNEWTOTW = 1 AND ISACTIVE = 1";
            // The id goes into the SQL unquoted, as a number, hence the isInt test. An empty
            // filter adds no condition.
            if (!d.nation.empty() && isInt(d.nation)) sql += " AND NATION = " + d.nation;
            if (!d.league.empty() && isInt(d.league)) sql += " AND LEAGUE = " + d.league;
            if (!d.positions.empty()) sql += " AND POSITION IN (" + d.positions + ")";
            auto n = players.query(sql);
            // The count comes back as text, so it is compared with "0".
            if (n.empty() || !n[0][0] || *n[0][0] == "0")
                err(where + "the game's draw query finds no card of quality " + q.code);
        }
        // A guarantee needs both a rating and a quality. The quality must also be known, because
        // its code is used as the table name and a missing table would end the whole check.
        if (d.guaranteeRating != 0 && !d.guaranteeQuality.empty() && qualityCodes_.count(d.guaranteeQuality)) {
            int top = guaranteeBandTop(d.guaranteeQuality, d.guaranteeRating);
            // The pack's nation, league and position filters are not part of this query. The casts
            // make the comparison numeric even for a rating stored as text.
            auto n = players.query("SELECT count(*) FROM " + quoteIdent(d.guaranteeQuality) +
                                   " WHERE ISNEWTOTW = 1 AND ISACTIVE = 1 AND CAST(RATING AS INT) >= " +
                                   std::to_string(d.guaranteeRating) + " AND CAST(RATING AS INT) <= " + std::to_string(top));
            if (n.empty() || !n[0][0] || *n[0][0] == "0")
                err(where + "the game's guarantee query finds no card of quality " + d.guaranteeQuality);
        }
    }

    void checkFormations() {
        for (const auto& row : formations_) {
            std::string name = text(row, 0), where = "info20.db formations row " + name + ": ", e;
            // A parsed formation has eleven slots and links within 0 to 10, so the counting below
            // can index without range tests.
            auto f = parseFormation(texts(row), e);
            if (!f) {
                err(where + e);
                continue;
            }
            for (std::size_t i = 0; i < 11; ++i)
                if (!knownPositions().count(f->slots[i].position))
                    err(where + "slot " + std::to_string(i + 1) + " position '" + f->slots[i].position + "' is unknown");
            std::set<std::pair<int, int>> seen;
            std::vector<int> degree(11, 0);
            for (auto [a, b] : f->links) {
                if (a == b) err(where + "link " + std::to_string(a) + ":" + std::to_string(b) + " joins a slot to itself");
                // The smaller slot goes first, so 3:5 and 5:3 count as the same link.
                if (!seen.insert({std::min(a, b), std::max(a, b)}).second)
                    err(where + "link " + std::to_string(a) + ":" + std::to_string(b) + " appears twice");
                ++degree[static_cast<std::size_t>(a)];
                ++degree[static_cast<std::size_t>(b)];
            }
            // squadChemistry gives a card without lines its position fit alone, at most 3 of 10,
            // so each slot needs at least one.
            for (std::size_t i = 0; i < 11; ++i)
                if (degree[i] == 0) err(where + "slot " + std::to_string(i) + " has no link");
            // emplace keeps the first formation of a name; the later one is only reported.
            if (!formationShapes_.emplace(name, *f).second) err(where + "name appears twice");
        }
    }

    // The part before "#" says where to look up the rest: "n#14" must be a known nation. An "r"
    // name belongs to a file and is only noted for checkPictures, and a "t" picture is accepted
    // without a lookup.
    void checkPicture(const std::string& value, const std::string& where) {
        auto hash = value.find('#');
        std::string kind = value.substr(0, hash), v = hash == std::string::npos ? "" : value.substr(hash + 1);
        if (kind == "r") sbcPictures_.insert(v);
        else if (kind == "p" && !cards_.count(v)) err(where + "picture '" + value + "' names no card");
        else if (kind == "n" && !nationIds_.count(v)) err(where + "picture '" + value + "' names no nation");
        else if (kind == "c" && !clubIds_.count(v)) err(where + "picture '" + value + "' names no club");
        else if (kind == "l" && !leagueIds_.count(v)) err(where + "picture '" + value + "' names no league");
        else if (kind != "r" && kind != "p" && kind != "n" && kind != "c" && kind != "l" && kind != "t")
            err(where + "picture '" + value + "' has an unknown kind");
    }

    // Sorts the sbc rows into groups and single challenges, then checks each sbcinfo row against
    // its challenge. The witness squad, one stored line-up per challenge, is measured to prove
    // that the objectives can be met together.
    void checkChallenges(Db& info) {
        std::map<std::string, Cells> groups, selections;
        std::set<std::string> ids;
        for (const auto& row : sbc_) {
            auto t = texts(row);
            std::string where = "info20.db sbc row id=" + t[0] + ": ";
            if (!ids.insert(t[0]).second) err(where + "id appears twice");
            if (t[2].empty()) err(where + "title is empty");
            checkPicture(t[1], where);
            checkReward(t[6], where);
            if (!t[4].empty() && !t[5].empty()) err(where + "has both a category and a group");
            // A category makes the row a group, a group reference makes it a challenge. A row with
            // both is reported and treated as a group.
            if (!t[4].empty()) groups[t[0]] = row;
            else if (!t[5].empty()) selections[t[0]] = row;
            else err(where + "has neither a category nor a group");
        }
        // Done after all rows are sorted, so a challenge may stand before its group in the table.
        for (const auto& [id, row] : selections)
            if (!groups.count(text(row, 5))) err("info20.db sbc row id=" + id + ": group " + text(row, 5) + " does not exist");
        // The count test comes first, so groups[g] only reads an existing entry and does not add
        // an empty one.
        for (const char* g : {"21", "22"})
            if (!groups.count(g) || text(groups[g], 4) != "3")
                err(std::string("info20.db sbc: repeatable group ") + g + " of category 3 is missing");
        r_.challenges = selections.size();

        std::map<std::string, std::array<std::string, 11>> witnesses;
        if (hasTable(info, kWitnessTable)) {
            for (const auto& row : info.query(std::string("SELECT * FROM ") + kWitnessTable)) {
                std::array<std::string, 11> keys;
                // Column 0 is the challenge id, so slot i is in column i + 1. Unfilled slots
                // become empty texts.
                for (std::size_t i = 0; i < 11; ++i) keys[i] = text(row, i + 1);
                witnesses[text(row, 0)] = keys;
            }
        } else {
            err("info20.db: table " + std::string(kWitnessTable) + " is missing");
        }
        std::set<std::string> infoIds;
        for (const auto& row : sbcInfo_) {
            auto t = texts(row);
            std::string id = t[0], where = "info20.db sbcinfo row id=" + id + ": ", e;
            // Noted before any check can skip the row, so a malformed row is not reported a second
            // time as missing at the end.
            infoIds.insert(id);
            if (!selections.count(id)) err(where + "no sbc challenge has this id");
            auto challenge = parseChallenge(t, e);
            if (!challenge) {
                err(where + e);
                // Without readable objectives there is nothing to measure. An unknown formation
                // ends the row as well, since chemistry depends on its slots and links.
                continue;
            }
            auto fit = formationShapes_.find(challenge->formation);
            if (fit == formationShapes_.end()) {
                err(where + "formation '" + challenge->formation + "' does not exist");
                continue;
            }
            for (const auto& o : challenge->objectives) {
                if (o.code != "mi" && o.code != "ma" && o.code != "ex") err(where + o.key + " code '" + o.code + "' is unknown");
                // List keys end in a number, such as nationObjective0, so they are recognised by
                // their beginning. Keys like sameNationObjective begin differently and have no id
                // to look up.
                auto starts = [&](const char* p) { return o.key.rfind(p, 0) == 0; };
                if (starts("playerQualityObjective") && !qualityCodes_.count(o.target))
                    err(where + o.key + " quality '" + o.target + "' does not exist");
                if (starts("leagueObjective") && !leagueIds_.count(o.target)) err(where + o.key + " league '" + o.target + "' does not exist");
                if (starts("nationObjective") && !nationIds_.count(o.target)) err(where + o.key + " nation '" + o.target + "' does not exist");
                if (starts("clubObjective") && !clubIds_.count(o.target)) err(where + o.key + " club '" + o.target + "' does not exist");
            }
            for (const auto& p : challenge->presets)
                if (!p.key.empty() && !cards_.count(p.key)) err(where + "preset '" + p.key + "' names no card");
            auto w = witnesses.find(id);
            if (w == witnesses.end()) {
                err(where + "has no witness squad");
                continue;
            }
            // Starts with eleven null pointers. The filled ones point into cards_, so no card is
            // copied.
            Squad squad{};
            bool keysOk = true;
            for (std::size_t i = 0; i < 11; ++i) {
                const std::string& k = w->second[i];
                // A witness may leave slots empty, for example when an objective limits the number
                // of players.
                if (k.empty()) continue;
                auto c = cards_.find(k);
                if (c == cards_.end()) {
                    err(where + "witness card '" + k + "' does not exist");
                    // The remaining slots are still looked up so that all bad keys are listed, but
                    // the squad is not measured afterwards.
                    keysOk = false;
                    continue;
                }
                squad[i] = &c->second.squad;
            }
            // parseChallenge has limited the slot to 0 to 10, so it can index the witness
            // directly. A locked slot has to stay empty and a preset slot has to hold exactly its
            // card.
            for (const auto& p : challenge->presets) {
                const std::string& k = w->second[static_cast<std::size_t>(p.slot)];
                if (p.key.empty() && !k.empty()) err(where + "witness fills locked slot " + std::to_string(p.slot));
                if (!p.key.empty() && k != p.key) err(where + "witness slot " + std::to_string(p.slot) + " is not its preset player");
            }
            // Compares names, not keys, so two versions of a player in different qualities also
            // count as a repeat.
            std::set<std::string> names;
            for (const SquadCard* c : squad)
                if (c && !names.insert(c->name).second) err(where + "witness names " + c->name + " twice");
            // A squad with unknown cards left out would measure too low and report objectives that
            // the real line-up may meet.
            if (!keysOk) continue;
            auto m = measure(*challenge, fit->second, squad);
            // m[i] belongs to objective i because measure adds one value per objective, in order.
            for (std::size_t i = 0; i < challenge->objectives.size(); ++i) {
                const auto& o = challenge->objectives[i];
                if (!objectiveMet(o.code, m[i], o.required))
                    err(where + "the witness measures " + std::to_string(m[i]) + " on " + o.key + " " + o.code + ":" +
                        std::to_string(o.required) + (o.target.empty() ? "" : "." + o.target) + ": not met");
            }
        }
        // The reverse of the lookup above: here a challenge that has no sbcinfo row is found.
        for (const auto& [id, row] : selections)
            if (!infoIds.count(id)) err("info20.db sbc row id=" + id + ": no sbcinfo row holds its objectives");
    }

    // Columns are the id, the formation, eleven cards in 2 to 12, the overall value in 13 and the
    // reward in 14, fifteen in all. The stored overall is worked out again from the cards and must
    // agree exactly.
    void checkOpponents() {
        for (const auto& row : presaved_) {
            auto t = texts(row);
            std::string where = "info20.db presavedsquads row " + t[0] + ": ";
            if (t.size() != 15) {
                err(where + "has " + std::to_string(t.size()) + " columns");
                continue;
            }
            auto fit = formationShapes_.find(t[1]);
            if (fit == formationShapes_.end()) {
                err(where + "formation '" + t[1] + "' does not exist");
                continue;
            }
            Squad squad{};
            bool ok = true;
            for (std::size_t i = 0; i < 11; ++i) {
                // Unlike a witness, an opponent needs all eleven cards: an empty cell matches no
                // key and is an error.
                auto c = cards_.find(t[i + 2]);
                if (c == cards_.end()) {
                    err(where + "player" + std::to_string(i) + " '" + t[i + 2] + "' is not a card");
                    ok = false;
                } else {
                    squad[i] = &c->second.squad;
                }
            }
            checkReward(t[14], where);
            if (t[14].empty()) err(where + "has no reward");
            // Without all its cards the squad would give a wrong overall and a second, misleading
            // error.
            if (!ok) continue;
            // Rating plus chemistry: a squad rated 82 with chemistry 95 must be stored as 177.
            int overall = squadRating(squad) + squadChemistry(fit->second, squad);
            if (!isInt(t[13]) || toInt(t[13]) != overall)
                err(where + "overall is " + t[13] + " but its cards give " + std::to_string(overall));
        }
    }

    void checkPictures() {
        // Names are paths inside the folder without ".png", which is added when the file is looked
        // up. The first ones are needed whatever the tables hold.
        std::vector<std::string> keys{"Cards/rFull", "Cards/rSmall", "UI/defaultFace", "Packs/pack1", "Sbc/emptySelection",
                                      "Sbc/isSolved", "Sbc/locked"};
        for (const auto& q : qualities_) {
            keys.push_back("Cards/" + text(q, 0) + "Full");
            keys.push_back("Cards/" + text(q, 0) + "Small");
        }
        // The id sets include the placeholder nation 1, so it needs a picture too.
        for (const auto& id : nationIds_) keys.push_back("Nations/" + id);
        for (const auto& id : leagueIds_) keys.push_back("Leagues/" + id);
        for (const auto& id : clubIds_) keys.push_back("Clubs/" + id);
        for (const auto& p : packs_) keys.push_back("Packs/pack" + text(p, 1));
        for (const auto& f : formations_) keys.push_back("Formations/" + text(f, 0));
        // Filled while the challenges were checked; if this ran earlier, these files would not be
        // looked for.
        for (const auto& s : sbcPictures_) keys.push_back("Sbc/" + s);
        // Every position a card holds is offered by the position chooser.
        std::set<std::string> positions;
        for (const auto& [key, card] : cards_) positions.insert(card.squad.position);
        for (const auto& p : positions) keys.push_back("Positions/" + p);
        for (const char* k : {"UI/defaultCard", "UI/defaultPosition", "UI/defaultLeague", "UI/defaultClub",
                              "UI/defaultNation", "Match/0", "Match/1", "Match/2"})
            keys.push_back(k);
        for (const auto& k : keys) {
            // Counts names looked up, not different files: two packs with the same image number
            // count twice, and a missing image is reported for both.
            ++r_.pictures;
            if (!fs::exists(dir_ / (k + ".png"))) err("picture " + k + " is missing from " + dir_.string());
        }
    }
};

} // namespace

// A failed check gives the number of errors and only the first one in full. A passed one lists
// what was counted, so its wording claims as much as the checks in Checker cover and has to change
// with them.
std::string ValidationReport::summary() const {
    std::ostringstream o;
    if (!ok()) {
        o << "catalogue check FAILED: " << errors.size() << (errors.size() == 1 ? " error" : " errors")
          << "; first: " << errors.front();
        return o.str();
    }
    o << "catalogue check passed: schema and column orders; " << cards << " cards in " << qualities
      << " qualities, " << nations << " nations, " << leagues << " leagues, " << clubs << " clubs resolve; "
      << packs << " packs drawable for their filters and priced above their quick-sale value; " << formations
      << " formations; " << challenges << " challenges met by their witness squads; " << opponents
      << " opponents match their cards";
    // The count stays 0 when the picture check is switched off, and the text then says nothing
    // about pictures.
    if (pictures) o << "; " << pictures << " pictures present";
    return o.str();
}

// The report is filled through a reference, so if a check throws, for instance on a failing query,
// the errors and counts gathered before it are kept. The exception text becomes one more error,
// and the caller gets a report instead of an exception.
ValidationReport validateFolder(const fs::path& dir, const SchemaFile& schema, const ValidateOptions& options) {
    ValidationReport r;
    try {
        Checker(dir, schema, options, r).run();
    } catch (const std::exception& e) {
        r.errors.push_back(e.what());
    }
    return r;
}

} // namespace tavrin::content
