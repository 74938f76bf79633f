// The club (savedPlayers): copies in and out, listings with filters and
// paging, bulk sales, the market's buy query over the catalogue and the
// collection counts. Hostile names and ids travel through every text
// parameter.
#include "DataTestSupport.h"

#include <set>

namespace tavrin::data::test {
namespace {

// Exercises the club's saved cards from insertion to sale, together with the market and collection
// queries that read the catalogue. Cards are looked up in the players database, written to the
// saved database and then listed, counted or sold there. The helpers card(), own() and countOf()
// each open their own access, so a test can prepare the club before opening the one it examines. A
// saved card is one row with a copy count, identified by id and quality, and the expectations
// differ according to whether rows or copies are meant.
class ClubTest : public DataTest {
protected:
    // A gtest ASSERT cannot be used in a function that returns a value, so a missing key is
    // reported with EXPECT and an empty record is handed back.
    PlayerRecord card(const std::string& key) {
        auto db = open(playersDb);
        std::optional<PlayerRecord> r = db.selectSinglePlayer(key);
        EXPECT_TRUE(r) << key;
        return r.value_or(PlayerRecord{});
    }
    // Adds `copies` copies of each catalogue key to the club.
    void own(const std::vector<std::pair<std::string, int>>& keys) {
        // Cards are collected in the order of keys, so cards[i] and keys[i].second belong together
        // in the insert loop.
        std::vector<PlayerRecord> cards;
        for (const auto& [key, copies] : keys) {
            cards.push_back(card(key));
        }
        auto db = open(savedDb);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            for (int c = 0; c < keys[i].second; ++c) {
                db.InsertIntoPlayerSave(cards[i]);
            }
        }
    }
    std::string countOf(const std::string& key) {
        auto db = open(savedDb);
        std::optional<PlayerRecord> r = db.selectSingleSavedPlayer(key);
        return r && !r->isNull(PlayerRecord::Count) ? r->count.text : "<none>";
    }
};

TEST_F(ClubTest, CopiesInAndOut) {
    PlayerRecord p = card("1:gc");
    auto db = open(savedDb);
    // The result codes run against the method names: 1 means the card is absent and 0 that it is
    // there. moreThanOnePlayer likewise gives 0 once a second copy is held.
    EXPECT_EQ(db.doesPlayerExist(p), 1);
    EXPECT_EQ(db.InsertIntoPlayerSave(p), 1);
    EXPECT_EQ(db.doesPlayerExist(p), 0);
    EXPECT_EQ(db.moreThanOnePlayer(p), 1);
    // 1 reports a new row, 0 that an existing row got one more copy.
    EXPECT_EQ(db.InsertIntoPlayerSave(p), 0);
    EXPECT_EQ(db.moreThanOnePlayer(p), 0);
    std::optional<PlayerRecord> saved = db.selectSingleSavedPlayer("1:gc");
    ASSERT_TRUE(saved);
    ASSERT_FALSE(saved->isNull(PlayerRecord::Count));
    EXPECT_EQ(saved->count.text, "2");
    // Every catalogue field is kept as it was, in place.
    EXPECT_EQ(encodePlayer(*saved), encodePlayer(p));
    EXPECT_EQ(db.getPlayerCountClub(), 1) << "one row per card, not per copy";

    // The reverse of inserting: 0 while a copy remains (2 to 1), and 1 when the last copy goes and
    // the row is removed with it.
    EXPECT_EQ(db.DeleteSavedPlayer(p), 0);
    EXPECT_EQ(db.selectSingleSavedPlayer("1:gc")->count.text, "1");
    EXPECT_EQ(db.DeleteSavedPlayer(p), 1);
    EXPECT_FALSE(db.selectSingleSavedPlayer("1:gc"));
    EXPECT_EQ(db.doesPlayerExist(p), 1);
}

TEST_F(ClubTest, HostileTextInCardFieldsIsStoredAsIs) {
    PlayerRecord p = card("5:gr");
    p.id = "5' OR '1'='1";
    p.name = "Robert \"Bobby\" O'Neil; DROP TABLE savedPlayers; --";
    p.face.clear();
    // The text and the null mark are set separately; the mark is what makes the field absent
    // instead of empty.
    p.setNull(PlayerRecord::Face);
    auto db = open(savedDb);
    // An ordinary neighbour row. If the quotes in the other card's id took effect in a condition,
    // the repeated insert below would raise this count too.
    EXPECT_EQ(db.InsertIntoPlayerSave(card("6:gr")), 1);
    EXPECT_EQ(db.InsertIntoPlayerSave(p), 1);
    // 0 means that the odd id was found again as the same row, so the count rises to 2 instead of
    // a second row appearing.
    EXPECT_EQ(db.InsertIntoPlayerSave(p), 0);
    std::optional<PlayerRecord> back = db.selectSingleSavedPlayer("5' OR '1'='1:gr");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, p.name);
    EXPECT_TRUE(back->isNull(PlayerRecord::Face)) << "absent stays absent";
    EXPECT_EQ(back->count.text, "2");
    EXPECT_EQ(db.selectSingleSavedPlayer("6:gr")->count.text, "1");
    EXPECT_EQ(db.getPlayerCountClub(), 2);
}

TEST_F(ClubTest, WriteFailuresAreLoggedAndGiveTheDefaults) {
    PlayerRecord p = card("1:gc");
    auto db = open(infoDb); // no savedPlayers table here
    // Cleared so that the entries found below come from these calls.
    log::clearJournal();
    // Each of these defaults can also be a normal answer: 0 from an insert means another copy, and
    // 0 from doesPlayerExist means present. The return value alone therefore does not reveal a
    // failure; the journal does.
    EXPECT_EQ(db.InsertIntoPlayerSave(p), 0);
    EXPECT_EQ(db.doesPlayerExist(p), 0);
    EXPECT_EQ(db.moreThanOnePlayer(p), 1);
    EXPECT_EQ(db.DeleteSavedPlayer(p), 0);
    EXPECT_EQ(db.getPlayerCountClass("gc"), 0);
    EXPECT_TRUE(log::journalContains("ERROR:InsertIntoPlayerSave"));
    EXPECT_TRUE(log::journalContains("no such table"));
    EXPECT_THROW(db.selectSavedPlayersCard("gc", 0), DbError) << "listings propagate";
}

TEST_F(ClubTest, ListingsOrderNumericallyAndPage) {
    // 13 gr, 4 ic (ratings 85, 86, 99, 100), 3 gi: ic first (worth 6), then
    // gi (4.5), then gr (3); within ic 100 before 99 (numeric, not text).
    std::vector<std::pair<std::string, int>> keys;
    for (int id = 1; id <= 13; ++id) {
        keys.emplace_back(std::to_string(id) + ":gr", 1);
    }
    for (int id = 1; id <= 4; ++id) {
        keys.emplace_back(std::to_string(id) + ":ic", 1);
    }
    for (int id = 1; id <= 3; ++id) {
        keys.emplace_back(std::to_string(id) + ":gi", 1);
    }
    own(keys);
    auto db = open(savedDb);
    // The "default..." words switch their filter off, the empty map excludes no names, and the
    // last two arguments are the offset and the duplicates-only switch.
    PlayerList first = db.selectSavedPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                                   "defaultCard", "defaultPosition", {}, 0, false);
    // A page holds at most 12 rows, so the 20 cards split into 12 at offset 0 and 8 at offset 12.
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(column(PlayerList(first.begin(), first.begin() + 4),
                     [](const PlayerRecord& c) { return c.rating.text; }),
              (std::vector<std::string>{"100", "99", "86", "85"}));
    EXPECT_EQ(first[4].quality, "gi");
    EXPECT_EQ(db.selectSavedPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                          "defaultCard", "defaultPosition", {}, 12, false)
                  .size(),
              8u);
    EXPECT_EQ(db.selectSavedPlayersCard("gr", 0).size(), 12u);
    EXPECT_EQ(db.selectSavedPlayersCard("gr", 12).size(), 1u);
    EXPECT_EQ(db.selectSavedPlayersNation("52", 0).size(), 4u);
    // The two can be equal only while the club has no more than 12 such cards, since the listing
    // returns a single page and the count covers all rows.
    EXPECT_EQ(db.selectSavedPlayersClub("2", 0).size(),
              static_cast<std::size_t>(db.getPlayerCountClub("2")));
    EXPECT_TRUE(db.selectSavedPlayersCard("gr' OR '1'='1", 0).empty());
}

TEST_F(ClubTest, PagesOfEqualCardsNeitherRepeatNorSkip) {
    // 40 club cards and 60 market cards that tie on class and rating.
    catalogue_.cards.clear();
    for (int id = 1; id <= 60; ++id) {
        // Odd ids are "gr" and even ids "gc". The shared class worth and rating leave the main
        // sort keys with nothing to separate them, so only a further, unique order keeps the pages
        // stable.
        fixture::Card k{std::to_string(id), id % 2 ? "gr" : "gc", "Same " + std::to_string(id), 80};
        k.classworth = "3";
        catalogue_.cards.push_back(k);
    }
    // Has to come before own(), which looks its cards up in the rewritten database.
    rewrite();
    std::vector<std::pair<std::string, int>> keys;
    for (int id = 1; id <= 40; ++id) {
        keys.emplace_back(std::to_string(id) + (id % 2 ? ":gr" : ":gc"), 1);
    }
    own(keys);
    auto collect = [](auto page) {
        std::vector<std::string> seen;
        // Nine pages are requested, more than the five that 60 cards fill; the pages past the end
        // come back empty.
        for (int offset = 0; offset < 100; offset += 12) {
            for (const auto& r : page(offset)) {
                seen.push_back(playerKey(r));
            }
        }
        return seen;
    };
    auto db = open(savedDb);
    auto club = collect([&](int offset) {
        return db.selectSavedPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                           "defaultCard", "defaultPosition", {}, offset, false);
    });
    EXPECT_EQ(club.size(), 40u);
    // Size and distinct count are needed together: a card shown twice and another skipped would
    // still add up to 40.
    EXPECT_EQ(std::set<std::string>(club.begin(), club.end()).size(), 40u);
    db.CloseDB();

    RecordMap tradable;
    // Only the keys matter here: they name the quality tables that the market query reads.
    tradable.insert("gr", {});
    tradable.insert("gc", {});
    auto players = open(playersDb);
    auto market = collect([&](int offset) {
        return players.selectBuyPlayersFilter(tradable, "defaultNation", "defaultLeague",
                                              "defaultClub", "defaultCard", "defaultPosition",
                                              "defaultCoin", offset);
    });
    EXPECT_EQ(market.size(), 60u);
    EXPECT_EQ(std::set<std::string>(market.begin(), market.end()).size(), 60u);
}

TEST_F(ClubTest, FiltersEachNarrowTheList) {
    std::vector<std::pair<std::string, int>> keys;
    // One copy of each card, 24 rows in all, which the two pages read below cover completely.
    for (int id = 1; id <= 12; ++id) {
        keys.emplace_back(std::to_string(id) + ":gr", 1);
        keys.emplace_back(std::to_string(id) + ":gc", 1);
    }
    own(keys);
    struct Case {
        const char* nation;
        const char* league;
        const char* club;
        const char* quality;
        const char* position;
    };
    // One filter at a time, then all five together, then a quoted nation that must match no row.
    // "grFull" and "gr" select the same quality.
    const Case cases[] = {
        {"14", "defaultLeague", "defaultClub", "defaultCard", "defaultPosition"},
        {"defaultNation", "31", "defaultClub", "defaultCard", "defaultPosition"},
        {"defaultNation", "defaultLeague", "3", "defaultCard", "defaultPosition"},
        {"defaultNation", "defaultLeague", "defaultClub", "grFull", "defaultPosition"},
        {"defaultNation", "defaultLeague", "defaultClub", "defaultCard", "GK"},
        {"27", "13", "2", "gr", "CB"},
        {"14' OR '1'='1", "defaultLeague", "defaultClub", "defaultCard", "defaultPosition"},
    };
    for (const Case& c : cases) {
        std::set<std::string> expected;
        for (const auto& k : catalogue_.cards) {
            // Repeats what own() put into the club, so that the expected set does not depend on
            // the query under test.
            bool owned = (k.quality == "gr" || k.quality == "gc") && std::stoi(k.id) <= 12;
            // A filter passes if it is its default word or equals the field exactly.
            auto pass = [](const char* f, const char* def, const std::string& v) {
                return std::string(f) == def || v == f;
            };
            if (owned && pass(c.nation, "defaultNation", k.nation) &&
                pass(c.league, "defaultLeague", k.league) && pass(c.club, "defaultClub", k.club) &&
                (std::string(c.quality) == "defaultCard" ||
                 k.quality == std::string(c.quality).substr(0, 2)) &&
                pass(c.position, "defaultPosition", k.position)) {
                expected.insert(k.id + ":" + k.quality);
            }
        }
        auto db = open(savedDb);
        std::set<std::string> seen;
        for (int offset = 0; offset < 24; offset += 12) {
            for (const auto& r : db.selectSavedPlayersFilter(c.nation, c.league, c.club, c.quality,
                                                             c.position, {}, offset, false)) {
                seen.insert(playerKey(r));
            }
        }
        EXPECT_EQ(seen, expected) << c.nation << " " << c.league << " " << c.club << " "
                                  << c.quality << " " << c.position;
    }
}

TEST_F(ClubTest, SquadNamesLeaveOutEveryCardOfThatNameAndOnlyThat) {
    // "Lenn Varga" is gr 3 and gc 2; a club card "LENN VARGA" matches too
    // (ASCII case ignored); "100% Pure" must not act as a wildcard.
    PlayerRecord upper = card("4:gr");
    upper.name = "LENN VARGA";
    PlayerRecord percent = card("7:gr");
    percent.name = "100X Pure";
    // own() stores cards as the catalogue has them, so the two renamed ones are inserted
    // separately.
    own({{"3:gr", 1}, {"2:gc", 2}, {"1:gc", 2}, {"5:gr", 1}});
    {
        auto db = open(savedDb);
        db.InsertIntoPlayerSave(upper);
        db.InsertIntoPlayerSave(percent);
    }
    PlayerMap squad;
    // Exclusion goes by name, not by key: this one squad card removes 3:gr, 2:gc and the renamed
    // 4:gr from the listing.
    squad.insert("3:gr", card("3:gr"));
    PlayerRecord wild = card("8:gr");
    // In a LIKE pattern the % would also match "100X Pure" and wrongly hide 7:gr.
    wild.name = "100% Pure";
    squad.insert("8:gr", wild);
    // The apostrophe in the name must survive the exclusion; 1:gc then disappears, leaving 5:gr
    // and 7:gr.
    PlayerRecord quoted = card("1:gc"); // Dario D'Acosta
    squad.insert("1:gc", quoted);

    auto db = open(savedDb);
    auto keys = [](const PlayerList& rows) {
        std::set<std::string> out;
        for (const auto& r : rows) {
            out.insert(playerKey(r));
        }
        return out;
    };
    EXPECT_EQ(keys(db.selectSavedPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                               "defaultCard", "defaultPosition", squad, 0, false)),
              (std::set<std::string>{"5:gr", "7:gr"}));
    // For a challenge only cards held twice or more are offered.
    PlayerMap none;
    // With an empty squad no name is excluded. 2:gc and 1:gc are held twice; the other four cards
    // are single copies and drop out.
    EXPECT_EQ(keys(db.selectSavedPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                               "defaultCard", "defaultPosition", none, 0, true)),
              (std::set<std::string>{"2:gc", "1:gc"}));
}

TEST_F(ClubTest, BulkSalePrices) {
    struct Case {
        // Worth of one copy; count is the number held, including the copy that is kept.
        std::int64_t value;
        std::int64_t count;
        std::int64_t coins;
    };
    // The results fit a fifth of the worth of the spare copies, rounded up to a full hundred. For
    // 4501 and two copies, one is spare: 900.2 becomes 1000. For 1000 and three copies, two are
    // spare: 400. A single copy or a negative value brings nothing.
    for (const Case& c :
         {Case{1000, 3, 400}, Case{4501, 2, 1000}, Case{1000, 1, 0}, Case{500, 2, 100},
          Case{100, 2, 100}, Case{0, 5, 0}, Case{150000, 11, 300000},
          // Never more than the copies are worth: 60 a copy sells for 60,
          // not 100; three such copies together still round up to 100.
          Case{60, 2, 60}, Case{60, 4, 100}, Case{-500, 3, 0}}) {
        EXPECT_EQ(bulkSalePrice(c.value, c.count), c.coins) << c.value << " x " << c.count;
    }
}

TEST_F(ClubTest, SellingTotalsAndKeepsOneCopyOfActiveCards) {
    PlayerRecord a = card("1:gc");
    // Values are set by hand so that the total can be worked out from the cases in BulkSalePrices.
    a.value = integerCell(1000);
    PlayerRecord b = card("2:gc");
    b.value = integerCell(4501);
    PlayerRecord inactive = card("40:gr"); // ISACTIVE 0
    PlayerRecord single = card("3:gc");
    {
        auto db = open(savedDb);
        for (int i = 0; i < 3; ++i)
            db.InsertIntoPlayerSave(a);
        for (int i = 0; i < 2; ++i)
            db.InsertIntoPlayerSave(b);
        for (int i = 0; i < 4; ++i)
            db.InsertIntoPlayerSave(inactive);
        db.InsertIntoPlayerSave(single);
    }
    auto db = open(savedDb);
    // Three copies at 1000 bring 400 and two at 4501 bring 1000. The inactive card adds nothing in
    // spite of its four copies, nor does the card held once.
    EXPECT_EQ(db.selectSellAllPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                            "defaultCard", "defaultPosition"),
              1400);
    // The quoted position is compared as plain text, matches no card and gives a total of 0.
    EXPECT_EQ(db.selectSellAllPlayersFilter("defaultNation", "defaultLeague", "defaultClub",
                                            "defaultCard", "ST' OR '1'='1"),
              0);
    PlayerList sellable = db.selectSellPlayersFilter(
        "defaultNation", "defaultLeague", "defaultClub", "defaultCard", "defaultPosition", 0);
    std::set<std::string> keys;
    for (const auto& r : sellable)
        keys.insert(playerKey(r));
    EXPECT_EQ(keys, (std::set<std::string>{"1:gc", "2:gc"}));

    // Takes the same filters as the total above, so both have to select the same cards; otherwise
    // the coins would not match the copies removed.
    db.AllPlayersSold("defaultNation", "defaultLeague", "defaultClub", "defaultCard",
                      "defaultPosition");
    db.CloseDB();
    // Three copies went down to one: a sale removes the spare copies and never the last one.
    EXPECT_EQ(countOf("1:gc"), "1");
    EXPECT_EQ(countOf("2:gc"), "1");
    EXPECT_EQ(countOf("40:gr"), "4") << "inactive cards are not sold";
    EXPECT_EQ(countOf("3:gc"), "1");
}

TEST_F(ClubTest, BuyListHonoursTheBalanceNumerically) {
    // Values 9000 and 50000 are affordable with 50000 coins, 50001 is not; a
    // text comparison would get 9000 against 50000 wrong.
    catalogue_.cards.push_back({"20", "gc", "Nine Thousand", 80, "CM", "14", "1", "13", 9000});
    catalogue_.cards.push_back({"21", "gc", "Fifty Thousand", 80, "CM", "14", "1", "13", 50000});
    catalogue_.cards.push_back({"22", "gc", "Just Too Dear", 80, "CM", "14", "1", "13", 50001});
    rewrite();
    // The balance is kept in the data folder and not passed to the query. "enoughMoney" makes the
    // query respect it, while "defaultCoin" switches the limit off.
    fixture::setClubBalance(folder_.path(), 50000);
    RecordMap tradable;
    {
        // The tradable qualities come from the info database, whereas the cards are in the players
        // database, hence two accesses.
        auto info = open(infoDb);
        tradable = info.selectAllTransferQualities();
    }
    auto db = open(playersDb);
    std::set<std::string> names;
    std::int64_t highest = 0;
    for (int offset = 0; offset < 200; offset += 12) {
        PlayerList page =
            db.selectBuyPlayersFilter(tradable, "defaultNation", "defaultLeague", "defaultClub",
                                      "defaultCard", "defaultPosition", "enoughMoney", offset);
        for (const auto& r : page) {
            names.insert(r.name);
            // Converted to a number before comparing, for the same reason as in the query: as
            // text, "9000" is greater than "50000".
            highest = std::max<std::int64_t>(highest, std::stoll(r.value.text));
            EXPECT_TRUE(r.isNull(PlayerRecord::Count)) << "a catalogue row, without a count";
            EXPECT_NE(r.quality, "ts") << "not a transfer quality";
        }
    }
    EXPECT_TRUE(names.contains("Nine Thousand"));
    EXPECT_TRUE(names.contains("Fifty Thousand"));
    EXPECT_FALSE(names.contains("Just Too Dear"));
    // Exactly the balance: the limit includes a card that costs all the coins.
    EXPECT_EQ(highest, 50000);

    PlayerList all =
        db.selectBuyPlayersFilter(tradable, "defaultNation", "defaultLeague", "defaultClub",
                                  "defaultCard", "defaultPosition", "defaultCoin", 0);
    // Far more cards match than fit, so this is one full page and not the size of the market.
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[0].quality, "ic") << "best class first";
    EXPECT_EQ(all[0].rating.text, "100");

    PlayerList onlyGi =
        db.selectBuyPlayersFilter(tradable, "defaultNation", "defaultLeague", "defaultClub",
                                  "giFull", "defaultPosition", "defaultCoin", 0);
    EXPECT_EQ(onlyGi.size(), 6u);

    RecordMap hostile = tradable;
    // The keys end up as table names in the statement, so an unknown one must stop the query
    // instead of being skipped.
    hostile.insert("gr WHERE 1=1 --", {});
    EXPECT_THROW(db.selectBuyPlayersFilter(hostile, "defaultNation", "defaultLeague", "defaultClub",
                                           "defaultCard", "defaultPosition", "defaultCoin", 0),
                 DbError);
}

TEST_F(ClubTest, CollectionCounts) {
    RecordList qualities;
    {
        auto info = open(infoDb);
        qualities = info.selectAllPlayerQualities();
    }
    {
        auto db = open(savedDb);
        // Without an argument this counts the whole club collection; with an id it counts the
        // saved cards of that football club.
        EXPECT_EQ(db.getPlayerCountClub(), 0);
        EXPECT_EQ(db.getPlayerCountClass("gr"), 0);
        EXPECT_EQ(db.getPlayerCountNation("14"), 0);
        EXPECT_EQ(db.getPlayerCountClub("1"), 0);
    }
    own({{"1:gr", 3}, {"2:gr", 1}, {"1:gc", 1}, {"1:ic", 2}});
    {
        auto db = open(savedDb);
        // Seven copies but four different cards; the collection counts look at rows.
        EXPECT_EQ(db.getPlayerCountClub(), 4);
        EXPECT_EQ(db.getPlayerCountClass("gr"), 2);
        EXPECT_EQ(db.getPlayerCountNation("52"), 1);
        EXPECT_EQ(db.getPlayerCountClub("2"), 2); // gr 1 and gc 1 play for club 2
        EXPECT_EQ(db.getPlayerCountClass("gr' OR '1'='1"), 0);
    }
    auto db = open(playersDb);
    EXPECT_EQ(db.getMaxPlayerCountClass("gr"), 40);
    // An unknown quality counts as 0 here, whereas the random draws throw for it.
    EXPECT_EQ(db.getMaxPlayerCountClass("zz"), 0);
    EXPECT_EQ(db.getMaxPlayerCountAll(qualities), 65);
    int nation14 = 0;
    int club3 = 0;
    for (const auto& k : catalogue_.cards) {
        // The comparison adds 1 or 0. Inactive and undrawable cards are included, so the
        // collection maximum covers them too.
        nation14 += k.nation == "14";
        club3 += k.club == "3";
    }
    EXPECT_EQ(db.getMaxPlayerCountNation(qualities, "14"), nation14);
    EXPECT_EQ(db.getMaxPlayerCountClub(qualities, "3"), club3);

    RecordList withUnknown = qualities;
    // One unknown table spoils the whole total: the result is 0, not the 65 of the valid tables.
    withUnknown.push_back({Field("nope")});
    log::clearJournal();
    EXPECT_EQ(db.getMaxPlayerCountAll(withUnknown), 0);
    EXPECT_TRUE(log::journalContains("ERROR:getMaxPlayerCount"));
}

TEST_F(ClubTest, EqualCountsOfTwoTablesBothCount) {
    catalogue_.qualities.resize(2);
    catalogue_.cards.clear();
    for (const char* q : {"gr", "gc"}) {
        for (int id = 1; id <= 30; ++id) {
            catalogue_.cards.push_back({std::to_string(id), q, "P" + std::to_string(id)});
        }
    }
    rewrite();
    auto db = open(playersDb);
    // Both tables give 30. If the partial counts were combined with a plain UNION, equal rows
    // would merge and the total would be 30 instead of 60.
    RecordList qualities{{Field("gr")}, {Field("gc")}};
    EXPECT_EQ(db.getMaxPlayerCountAll(qualities), 60);
    // The cards were built without a nation, so they all carry the fixture's default, "14".
    EXPECT_EQ(db.getMaxPlayerCountNation(qualities, "14"), 60);
}

TEST_F(ClubTest, TransactionBracketRollsBackTogether) {
    PlayerRecord a = card("1:gc");
    PlayerRecord b = card("2:gc");
    auto db = open(savedDb);
    {
        Transaction tx(db.dbcon());
        db.InsertIntoPlayerSave(a);
        {
            // A bracket inside an open one. Its rollback must undo only the insertion of b, which
            // leaves a and a count of 1.
            Transaction inner(db.dbcon());
            db.InsertIntoPlayerSave(b);
            inner.rollback();
        }
        EXPECT_EQ(db.getPlayerCountClub(), 1);
    } // not committed
    // Leaving the outer scope without commit() undoes a as well, even though its insert had
    // succeeded.
    EXPECT_EQ(db.getPlayerCountClub(), 0);
    {
        Transaction tx(db.dbcon());
        db.InsertIntoPlayerSave(a);
        db.InsertIntoPlayerSave(b);
        tx.commit();
    }
    db.CloseDB();
    // Read through a newly opened access, so the count shows what was really stored by the commit.
    auto again = open(savedDb);
    EXPECT_EQ(again.getPlayerCountClub(), 2);
}

} // namespace
} // namespace tavrin::data::test
