// Catalogue and card queries against the standard fixture: row order of the
// keyed maps, absent versus empty fields, the random draws (with a scripted
// random source), the guarantee band, table-name checks and the duel pool.
#include "DataTestSupport.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavrin::data::test {
namespace {

// Checks the read side of dbAccess by opening a fixture database, running a query and comparing
// the rows with literals or with a set worked out from catalogue_. Random draws are made
// repeatable: random_.script supplies the numbers in the order they are requested, and
// random_.asked records the requested ranges, which shows how many candidates a draw had. The
// script has to be set before the draw, and a change to catalogue_ has to go through rewrite()
// before the database is opened. Depending on the method, refused input either throws DbError or
// gives an empty result.
class CatalogueTest : public DataTest {};

TEST_F(CatalogueTest, KeyedMapsKeepTableOrderAndTransferQualitiesSkipNeverDrawn) {
    auto db = open(infoDb);
    // Packs were written 3, 1, 2: a keyed map must not re-sort them by id.
    EXPECT_EQ(db.selectAllPacks().keys(), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(db.selectAllQualities().keys(),
              (std::vector<std::string>{"gr", "gc", "gi", "ic", "ts"}));
    // "ts" is the one quality missing here; the other four keep their order from the full map.
    EXPECT_EQ(db.selectAllTransferQualities().keys(),
              (std::vector<std::string>{"gr", "gc", "gi", "ic"}));
    EXPECT_EQ(column(db.selectAllPlayerQualities(), 0),
              (std::vector<std::string>{"gr", "gc", "gi", "ic", "ts"}));
    EXPECT_EQ(db.selectAllNations().keys(), (std::vector<std::string>{"14", "27", "52"}));
    EXPECT_EQ(db.selectAllPlayerNations().size(), 3u);
    EXPECT_EQ(db.selectAllLeagues().size(), 2u);
    EXPECT_EQ(text(db.selectAllClubs().at("3"), 2), "Real Costa");
    ASSERT_EQ(db.selectAllFormations().at("4-4-2").size(), 13u);
    db.CloseDB();
}

TEST_F(CatalogueTest, SinglePackKnownUnknownAndHostileIds) {
    auto db = open(infoDb);
    std::optional<PackRecord> p = db.selectSinglePack("1");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, "1");
    EXPECT_EQ(p->cardCount.value, 12);
    // The quotes are part of the stored text, which is the form parsePositionFilter accepts.
    EXPECT_EQ(p->positionFilter, "'ST','CF'");
    EXPECT_EQ(p->price.value, 15000);
    // The map holds the same decoded rows.
    EXPECT_EQ(db.selectAllPacks().at("1").price.value, 15000);

    // An empty cell is an empty text, and an empty number cell no number.
    std::optional<PackRecord> free = db.selectSinglePack("3");
    ASSERT_TRUE(free);
    EXPECT_EQ(free->guaranteeQuality, "");

    // Spliced into the statement, "1 OR 1=1" would return a row. Taken as a plain value it is an
    // id that matches nothing, and so is the empty string.
    for (const char* id : {"99", "1 OR 1=1", "1; DROP TABLE packs", ""}) {
        EXPECT_FALSE(db.selectSinglePack(id)) << id;
    }
    // Still three packs, so the DROP TABLE text was not executed.
    EXPECT_EQ(db.selectAllPacks().size(), 3u);
}

TEST_F(CatalogueTest, PlayerClassBindsTheCode) {
    auto db = open(infoDb);
    EXPECT_EQ(db.selectPlayerClass("gi").size(), 1u);
    // Between quotes in the statement this text would match each row; as a bound value it is
    // compared whole and matches none.
    EXPECT_TRUE(db.selectPlayerClass("gr' OR '1'='1").empty());
}

// SQLite can fall back to reading an unknown double-quoted identifier as a string literal, and the
// comparison would then run without complaint. The access layer has to report such a statement
// instead.
TEST_F(CatalogueTest, DoubleQuotedTextIsAnErrorNotALiteral) {
    auto db = open(infoDb);
    EXPECT_THROW(db.query("select * from packs where odds = \"70:25:5\""), DbError);
}

// The "gr" low-id rule: a roll of 64 or less leaves ids 1..30 out. Nation 14
// and position GK match gr ids 1, 5, ..., 37: eight at or below 30, two above.
TEST_F(CatalogueTest, GoldRareRollDecidesWhetherLowIdsCanBeDrawn) {
    struct Case {
        int roll;
        std::set<std::string> ids;
    };
    const std::set<std::string> high{"33", "37"};
    const std::set<std::string> all{"1", "5", "9", "13", "17", "21", "25", "29", "33", "37"};
    // The rolls sit on both sides of the limit and at both ends of the range: 1 and 64 keep the
    // low ids out, 65 and 99 let them in.
    for (const Case& c : {Case{1, high}, Case{64, high}, Case{65, all}, Case{99, all}}) {
        std::set<std::string> seen;
        // Ten picks reach each of the ten ids after a high roll. After a low roll only two ids
        // remain, so picks 2 to 9 lie past the end and must still yield one of those two.
        for (std::size_t pick = 0; pick < all.size(); ++pick) {
            random_.script = {c.roll, static_cast<int>(pick)};
            // The record grows with each draw; without clearing it, front() would go on showing
            // the first roll of the whole test.
            random_.asked.clear();
            auto db = open(playersDb);
            PlayerList r = db.selectRandomSinglePlayer("gr", "14", "", "'GK'");
            ASSERT_EQ(r.size(), 1u);
            ASSERT_EQ(random_.asked.front(), (std::pair<int, int>{1, 100})) << "roll is 1..99";
            // The upper bound is exclusive and equals the number of candidates: {0, 2} after a
            // roll of 64, {0, 10} after 65.
            EXPECT_EQ(random_.asked.back(),
                      (std::pair<int, int>{0, static_cast<int>(c.ids.size())}));
            EXPECT_EQ(r[0].nation, "14");
            EXPECT_EQ(r[0].position, "GK");
            seen.insert(r[0].id);
        }
        EXPECT_EQ(seen, c.ids) << "roll " << c.roll;
    }
}

TEST_F(CatalogueTest, DrawsFollowAReplacedCatalogue) {
    // Roll 1 leaves only 33 and 37 for nation 14 and GK, and index 1 takes the second of them, 37.
    random_.script = {1, 1};
    {
        auto db = open(playersDb);
        EXPECT_EQ(db.selectRandomSinglePlayer("gr", "14", "", "'GK'")[0].id, "37");
    }
    // Changed in place, without the fixture (which forgets the cache itself).
    Connection(folder_.path() / playersDb).exec("UPDATE gr SET ISACTIVE = 0 WHERE ID = 37");
    // The same script now finds 33 alone. A candidate list kept from the first draw would ask for
    // {0, 2} and could still return 37.
    random_.script = {1, 1};
    random_.asked.clear();
    auto db = open(playersDb);
    EXPECT_EQ(db.selectRandomSinglePlayer("gr", "14", "", "'GK'")[0].id, "33");
    EXPECT_EQ(random_.asked.back(), (std::pair<int, int>{0, 1}));
}

TEST_F(CatalogueTest, RandomDrawFiltersAndOnlyGoldRareRolls) {
    // gc: no roll is taken; only drawable active cards; league and a
    // two-code position list are honoured.
    std::set<std::string> seen;
    // Twenty picks must be enough to reach each matching card; with more than twenty matches in
    // the fixture, seen would fall short of expected.
    for (int pick = 0; pick < 20; ++pick) {
        random_.script = {pick};
        random_.asked.clear();
        auto db = open(playersDb);
        // The filter mixes single and double quotes on purpose; both styles are accepted in one
        // list.
        PlayerList r = db.selectRandomSinglePlayer("gc", "", "13", "'CB', \"ST\"");
        if (r.empty()) {
            break;
        }
        ASSERT_EQ(random_.asked.size(), 1u) << "one pick, no roll for gc";
        EXPECT_EQ(r[0].league, "13");
        EXPECT_TRUE(r[0].position == "CB" || r[0].position == "ST");
        seen.insert(r[0].id);
    }
    std::set<std::string> expected;
    for (const auto& k : catalogue_.cards) {
        if (k.quality == "gc" && k.drawable && k.active && k.league == "13" &&
            (k.position == "CB" || k.position == "ST")) {
            expected.insert(k.id);
        }
    }
    EXPECT_EQ(seen, expected);

    auto db = open(playersDb);
    // A nation without cards gives an empty list, not an error.
    EXPECT_TRUE(db.selectRandomSinglePlayer("gc", "99", "", "").empty());
    // Inactive gr 40 (even id: nation 27, position ST) is never drawn.
    random_.script = {99};
    std::set<std::string> stIds;
    for (int pick = 0; pick < 10; ++pick) {
        random_.script = {99, pick};
        for (auto& r : db.selectRandomSinglePlayer("gr", "27", "", "'ST'")) {
            stIds.insert(r.id);
        }
    }
    EXPECT_FALSE(stIds.contains("40"));
    // Finding 36 shows that the picks do reach the high ids, so the absence of 40 is not just the
    // result of empty draws.
    EXPECT_TRUE(stIds.contains("36"));
}

TEST_F(CatalogueTest, PositionFilterParsing) {
    struct Case {
        const char* filter;
        bool ok;
        std::vector<std::string> codes;
    };
    // An empty filter means no restriction. Otherwise each code needs a matching pair of quotes,
    // with blanks allowed around it; a missing, empty or unclosed item refuses the whole filter.
    const Case cases[] = {
        {"", true, {}},
        {"'ST','CF'", true, {"ST", "CF"}},
        {" \"GK\" , 'CB' ", true, {"GK", "CB"}},
        {"'CAM'", true, {"CAM"}},
        {"ST", false, {}},
        {"'ST", false, {}},
        {"'ST',,'CF'", false, {}},
        {"'ST',", false, {}},
        {"''", false, {}},
        {"'S'T'", false, {}},
        {"'ST\"", false, {}},
        {"'ST') OR (1=1", false, {}},
    };
    for (const Case& c : cases) {
        // The stale entry proves that the output is replaced in each case. On failure it must end
        // up empty, even for "'ST',,'CF'", where a good code comes before the fault.
        std::vector<std::string> codes{"stale"};
        EXPECT_EQ(parsePositionFilter(c.filter, codes), c.ok) << c.filter;
        EXPECT_EQ(codes, c.codes) << c.filter;
    }
}

TEST_F(CatalogueTest, MalformedPositionFilterAndUnknownQualityAreRefused) {
    auto db = open(playersDb);
    EXPECT_THROW(db.selectRandomSinglePlayer("gr", "", "", "'ST') OR (1=1"), DbError);
    EXPECT_TRUE(log::journalContains("ERROR:malformed position filter"));
    // A quality selects a table, and a table name cannot be bound as a parameter, so it has to be
    // checked. "sqlite_master" shows that being an existing table is not enough.
    for (const char* q : {"zz", "gr WHERE 1=1 --", "sqlite_master", ""}) {
        EXPECT_THROW(db.selectRandomSinglePlayer(q, "", "", ""), DbError) << q;
        EXPECT_THROW(db.selectRandomSinglePlayerOverride(q, 80), DbError) << q;
    }
}

TEST_F(CatalogueTest, OverrideBandPerQuality) {
    struct Case {
        const char* quality;
        int rating;
        int upper;
    };
    // The upper limit depends on the quality as well as the rating: 86 gives 99 for "ic" but only
    // 90 for "gr" and "gi".
    for (const Case& c : {Case{"ic", 86, 99}, Case{"gr", 86, 90}, Case{"gi", 86, 90},
                          Case{"ts", 80, 100}, Case{"gc", 80, 84}}) {
        EXPECT_EQ(overrideUpperRating(c.quality, c.rating), c.upper) << c.quality;
        std::set<std::string> expected;
        for (const auto& k : catalogue_.cards) {
            // Both ends of the band are inclusive, so an "ic" card rated 100 stays outside 86 to
            // 99.
            if (k.quality == c.quality && k.active && k.drawable && k.rating >= c.rating &&
                k.rating <= c.upper) {
                expected.insert(k.id);
            }
        }
        ASSERT_FALSE(expected.empty()) << c.quality;
        std::set<std::string> seen;
        for (std::size_t pick = 0; pick < expected.size(); ++pick) {
            random_.script = {static_cast<int>(pick)};
            auto db = open(playersDb);
            std::optional<PlayerRecord> r = db.selectRandomSinglePlayerOverride(c.quality, c.rating);
            // An empty result is recorded as "", which is not among the expected ids and so fails
            // the comparison below.
            seen.insert(r ? r->id : "");
        }
        EXPECT_EQ(seen, expected) << c.quality;
    }
    auto db = open(playersDb);
    // No card is rated 101 or more, so the draw gives an empty optional rather than an error.
    EXPECT_FALSE(db.selectRandomSinglePlayerOverride("ic", 101));
}

TEST_F(CatalogueTest, SinglePlayerByKeyChecksTheTableName) {
    auto db = open(playersDb);
    std::optional<PlayerRecord> d = db.selectSinglePlayer("1:gc");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Dario D'Acosta");
    EXPECT_EQ(d->classWorth.text, "2");
    EXPECT_EQ(d->classWorth.value, 2.0);
    // Number columns decode as numbers, each from its own column.
    EXPECT_EQ(d->rating.value, 76);
    EXPECT_EQ(d->attributes[0].value, 71);
    EXPECT_EQ(d->attributes[5].value, 68);
    EXPECT_EQ(d->value.value, 500);
    EXPECT_TRUE(d->isActive());
    EXPECT_EQ(d->face, "f1.png");
    EXPECT_TRUE(d->isNull(PlayerRecord::Count)) << "a catalogue card has no copy count";
    EXPECT_EQ(db.selectSinglePlayer("2:gi")->classWorth.text, "4.5");
    // Unlike the random draws, a lookup with a bad key returns nothing instead of throwing. The
    // table part is matched exactly, so "GR" is refused although SQLite itself ignores case in
    // table names.
    for (const char* key : {"5:zz", "5", "5:gr; DROP TABLE gr", "5:sqlite_master", "5:GR", ":gr",
                            "999:gr", "5' OR '1'='1:gr"}) {
        EXPECT_FALSE(db.selectSinglePlayer(key)) << key;
    }
    EXPECT_EQ(db.selectSinglePlayer("5:gr")->name, "Gr Player 5");
}

TEST_F(CatalogueTest, DuelPoolIsAPermutationOfTheFourDraws) {
    auto db = open(playersDb);
    std::vector<std::string> pool = db.selectPlayerChooserMultiplayerPlayers();
    ASSERT_EQ(pool.size(), 25u);
    // Putting the keys in a set drops duplicates, so a size of 25 means that no card was drawn
    // twice.
    EXPECT_EQ(std::set<std::string>(pool.begin(), pool.end()).size(), 25u);
    std::map<std::string, int> perQuality;
    for (const auto& key : pool) {
        perQuality[splitPlayerKey(key).quality]++;
        EXPECT_TRUE(db.selectSinglePlayer(key)) << key;
    }
    EXPECT_EQ(perQuality,
              (std::map<std::string, int>{{"gr", 10}, {"gc", 10}, {"gi", 4}, {"ic", 1}}));
    // The four groups are mixed, not laid out in draw order.
    EXPECT_FALSE(std::is_sorted(pool.begin(), pool.end(), [](const auto& a, const auto& b) {
        // Ranks follow the order gr, gc, gi, ic. The pool counts as sorted only if the groups lie
        // one after another in that order.
        auto rank = [](const std::string& k) {
            auto q = splitPlayerKey(k).quality;
            return q == "gr" ? 0 : q == "gc" ? 1 : q == "gi" ? 2 : 3;
        };
        return rank(a) < rank(b);
    }));
}

TEST_F(CatalogueTest, DuelPoolWithTooFewCardsFailsLoudly) {
    // Without "gi" the other groups supply at most 10 + 10 + 1 = 21 cards, and a short pool must
    // not be returned.
    std::erase_if(catalogue_.cards, [](const fixture::Card& k) { return k.quality == "gi"; });
    rewrite();
    auto db = open(playersDb);
    EXPECT_THROW(db.selectPlayerChooserMultiplayerPlayers(), DbError);
    EXPECT_TRUE(log::journalContains("ERROR:the duel pool needs 25 cards"));
}

TEST_F(CatalogueTest, ClosedAccessFailsAndCloseIsIdempotent) {
    // Built directly rather than through open(), so that the object starts out closed.
    dbAccess db(folder_.path());
    EXPECT_THROW(db.selectAllPacks(), DbError);
    db.OpenDB(infoDb);
    EXPECT_EQ(db.connection(), "URI=file:" + (folder_.path()).string() + "/info20.db");
    db.selectAllPacks();
    db.CloseDB();
    // A second close must do nothing; afterwards queries fail just as they did before OpenDB.
    db.CloseDB();
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.selectAllPacks(), DbError);
}

} // namespace
} // namespace tavrin::data::test
