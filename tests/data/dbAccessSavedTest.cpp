// Saved packs, owned packs, squads, presaved squads, challenges and ClearAll
// over real fixture files. User-typed names carry quotes and SQL on purpose.
#include "DataTestSupport.h"

namespace tavrin::data::test {
namespace {

// Writes packs, squads, challenges and players through the data layer's calls and reads them back
// column by column, so a pass needs the writing and the reading side to agree on column order.
// Tests get a handle on one fixture file from open and name the file they need, the club's saves
// or the game's catalogue. Saves of packs and squads answer 1 for stored and 0 for refused. Reads
// tell an absent field from an empty text, except in the flat squad form.
class SavedTest : public DataTest {};

// Both kinds of quote, a closing bracket and a second statement: pasted into SQL text, the first
// apostrophe would already end the literal. The same name is used to save, to collide and to
// remove, so each of those paths has to treat it as plain data.
const std::string hostileName = "Bob's \"best\" pack'); DROP TABLE savedPacks; --";

// Counts from 1, so index i holds card i + 1: keys(3, "gc") gives 1:gc, 2:gc, 3:gc.
std::vector<std::string> keys(int n, const char* quality = "gr") {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) {
        out.push_back(std::to_string(i) + ":" + quality);
    }
    return out;
}

TEST_F(SavedTest, SavedPacksKeepNullSlotsAndUniqueNames) {
    auto db = open(savedDb);
    EXPECT_EQ(db.InsertIntoPackSave(hostileName, keys(6), "900", "3"), 1);
    EXPECT_EQ(db.InsertIntoPackSave("Twelve", keys(12, "gc"), "12000", "1"), 1);
    EXPECT_EQ(db.InsertIntoPackSave(hostileName, keys(9), "5", "2"), 0) << "name taken";
    // Has to stand before the save of thirteen cards, which does leave an ERROR line in the
    // journal.
    EXPECT_FALSE(log::journalContains("ERROR:")) << "a used name is refused before the insert, not as a failure";
    // A pack row has twelve player columns, so a thirteenth card has nowhere to go.
    EXPECT_EQ(db.InsertIntoPackSave("Thirteen", keys(13), "5", "2"), 0);
    EXPECT_TRUE(log::journalContains("ERROR:InsertIntoPackSave"));

    RecordList packs = db.selectAllSavedPacks(0);
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(text(packs[0], 0), "Twelve") << "12000 before 900: ordered as integers";
    const Record& six = packs[1];
    // Column 0 is the name, 1 to 12 are the players, and 13 and 14 take the last two arguments of
    // the save.
    ASSERT_EQ(six.size(), 15u);
    EXPECT_EQ(text(six, 0), hostileName);
    EXPECT_EQ(text(six, 6), "6:gr");
    // Six keys fill columns 1 to 6. The message subtracts one because the player columns are
    // numbered from 0: column 7 is player6.
    for (std::size_t slot = 7; slot <= 12; ++slot) {
        EXPECT_FALSE(six[slot].has_value()) << "player" << slot - 1 << " stays NULL";
    }
    EXPECT_EQ(text(six, 13), "900");
    EXPECT_EQ(text(six, 14), "3");
    EXPECT_EQ(db.bestSavedPack(), "12000");

    db.removeSelectedPack(hostileName);
    EXPECT_EQ(db.selectAllSavedPacks(0).size(), 1u);
    db.removeSelectedPack("Twelve");
    // With no packs left the best value is the text "0", not an absent field.
    EXPECT_EQ(db.bestSavedPack(), "0");
}

TEST_F(SavedTest, SavedPacksPageByTen) {
    auto db = open(savedDb);
    for (int i = 1; i <= 13; ++i) {
        ASSERT_EQ(
            db.InsertIntoPackSave("p" + std::to_string(i), keys(6), std::to_string(i * 100), "3"),
            1);
    }
    RecordList first = db.selectAllSavedPacks(0);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(text(first[0], 13), "1300");
    // The argument is a number of rows to skip, not a page number: after 1300 down to 400,
    // skipping ten leaves 300, 200 and 100.
    RecordList second = db.selectAllSavedPacks(10);
    EXPECT_EQ(column(second, 13), (std::vector<std::string>{"300", "200", "100"}));
}

TEST_F(SavedTest, OwnedPacksCountUpAndDown) {
    auto db = open(savedDb);
    // 1 means there is no row for this pack yet, 0 means there is one.
    EXPECT_EQ(db.doesMyPackExist("1"), 1);
    db.insertOrUpdateMyPack("1", 2);
    EXPECT_EQ(db.doesMyPackExist("1"), 0);
    // A second insert adds to the count already held: 2 + 3 = 5.
    db.insertOrUpdateMyPack("1", 3);
    db.insertOrUpdateMyPack("3", 1);
    db.insertOrUpdateMyPack("1' OR '1'='1", 7);
    RecordMap owned = db.selectAllMySavedPacks();
    EXPECT_EQ(owned.keys(), (std::vector<std::string>{"3", "1", "1' OR '1'='1"}))
        << "fewest owned first";
    EXPECT_EQ(text(owned.at("1"), 1), "5");
    // The count is 1, so the first removal brings it to 0 and the second must leave it there.
    for (int i = 0; i < 2; ++i)
        db.removeMySavedPack("3");
    db.removeMySavedPack("1' OR '1'='1");
    owned = db.selectAllMySavedPacks();
    EXPECT_EQ(text(owned.at("3"), 1), "0") << "rows are never deleted, and a count never goes below 0";
    EXPECT_EQ(text(owned.at("1"), 1), "5");
    EXPECT_EQ(text(owned.at("1' OR '1'='1"), 1), "6");
}

TEST_F(SavedTest, SquadsReplacedByNameAndRatedAsIntegers) {
    std::vector<std::string> eleven = keys(11);
    std::vector<std::string> gap = eleven;
    gap[4] = "";
    auto db = open(savedDb);
    // The overall is the sum of the last two arguments: 85 + 100 = 185, and below 990 + 10 = 1000
    // and 60 + 30 = 90. As text, 90 would sort above both others.
    EXPECT_EQ(db.InsertIntoSquadSave("O'Brien \"XI\"", "4-4-2", eleven, "85", "100"), 1);
    EXPECT_EQ(db.InsertIntoSquadSave("Gap", "4-3-3", gap, "990", "10"), 1);
    EXPECT_EQ(db.InsertIntoSquadSave("Small", "4-4-2", eleven, "60", "30"), 1);

    std::optional<SquadRecord> s = db.selectSingleSavedSquad("O'Brien \"XI\"");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->isNull(SquadRecord::Overall));
    EXPECT_TRUE(s->isNull(SquadRecord::Rewards)) << "a saved squad has no reward column";
    EXPECT_EQ(s->overall.text, "185");
    EXPECT_EQ(s->overall.value, 185);
    EXPECT_EQ(s->formation, "4-4-2");
    EXPECT_EQ(std::vector<std::string>(s->players.begin(), s->players.end()), eleven);
    EXPECT_EQ(names(db.selectAllSavedSquads(0)),
              (std::vector<std::string>{"Gap", "O'Brien \"XI\"", "Small"}))
        << "1000 > 185 > 90 as integers";
    // Gap is left out because its fifth slot is empty, although it has the highest overall. The
    // best squad below is chosen without that condition.
    EXPECT_EQ(names(db.selectAllPlayableSavedSquads()),
              (std::vector<std::string>{"O'Brien \"XI\"", "Small"}));
    EXPECT_EQ(db.bestSavedSquad(), (Record{Field("1000"), Field("4-3-3")}));

    // Saving under a taken name replaces that squad.
    EXPECT_EQ(db.InsertIntoSquadSave("Small", "3-5-2", gap, "70", "30"), 1);
    EXPECT_EQ(db.selectAllSavedSquads(0).size(), 3u);
    std::vector<std::string> flat = db.selectSingleSquad("Small");
    // The flat form holds the formation at 1, eleven players from Player0 and the overall at the
    // end. There is no entry for rewards.
    ASSERT_EQ(flat.size(), 14u);
    EXPECT_EQ(flat[1], "3-5-2");
    EXPECT_EQ(flat[SquadRecord::Player0 + 4], "");
    EXPECT_EQ(flat[SquadRecord::Overall], "100");

    // A failed save keeps the squad saved before under that name.
    EXPECT_EQ(db.InsertIntoSquadSave("Small", "4-4-2", eleven, "8x", "30"), 0);
    // Two different failures, a rating that is no whole number and a twelfth player. In both the
    // old squad must outlive the attempt, so replacing may not lose the old row before the new one
    // is stored.
    EXPECT_EQ(db.InsertIntoSquadSave("Small", "4-4-2", keys(12), "80", "30"), 0);
    EXPECT_EQ(db.selectSingleSquad("Small")[1], "3-5-2");

    EXPECT_TRUE(db.selectSingleSquad("nobody").empty());
    db.removeSelectedSquad("O'Brien \"XI\"");
    db.removeSelectedSquad("Gap");
    db.removeSelectedSquad("Small");
    // An empty table still yields one record with two absent fields, so callers have to test the
    // fields and not the size.
    EXPECT_EQ(db.bestSavedSquad(), (Record{std::nullopt, std::nullopt}));
}

TEST_F(SavedTest, SingleSquadFlattensNullToEmpty) {
    auto db = open(savedDb);
    // Plain SQL is used to get a row with NULL columns: the formation explicitly, the players by
    // leaving them out.
    db.query("INSERT INTO savedSquads (squadName, formation, overall) VALUES ('Sparse', NULL, 5)");
    std::vector<std::string> flat = db.selectSingleSquad("Sparse");
    ASSERT_EQ(flat.size(), 14u);
    EXPECT_EQ(flat[1], "");
    // The record form still knows the formation was NULL, which the flat form can no longer tell
    // from an empty text.
    EXPECT_TRUE(db.selectSingleSavedSquad("Sparse")->isNull(SquadRecord::Formation));
}

TEST_F(SavedTest, PresavedSquadsWeakestFirst) {
    auto db = open(infoDb);
    EXPECT_EQ(names(db.selectAllPresavedSquads()),
              (std::vector<std::string>{"Costa Stars", "Harbor Reserves", "North Select"}));
    std::optional<SquadRecord> s = db.selectSinglePresavedSquad("Costa Stars");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->isNull(SquadRecord::Rewards));
    EXPECT_EQ(s->rewards, "co#1000/pa#3:1");
    EXPECT_FALSE(db.selectSinglePresavedSquad("Costa Stars' OR '1'='1"));
}

TEST_F(SavedTest, Challenges) {
    {
        auto db = open(infoDb);
        EXPECT_EQ(column(db.SelectSubCategorySBC(), 0), (std::vector<std::string>{"2"}));
        EXPECT_EQ(column(db.SelectSelectionSBC(), 0), (std::vector<std::string>{"3", "4"}));
        SbcInfoRecord info = db.getChoosenSbc("4");
        ASSERT_EQ(info.size(), 17u);
        EXPECT_EQ(text(info, 3), "gr");
        // NULL and empty must stay apart on the way out: objective 15 has no value, objective 16
        // has a value of no characters.
        EXPECT_FALSE(info[15].has_value()) << "NULL objective";
        EXPECT_EQ(info[16], Field("")) << "empty objective";
        EXPECT_EQ(text(db.getChoosenSbcSelection("3"), 6), "co#5000/pa#3:1");
        EXPECT_EQ(text(db.getChoosenSbcCategory("2"), 2), "Premier North");
        EXPECT_TRUE(allAbsent(db.getChoosenSbc("3' OR '1'='1")));
    }
    auto db = open(savedDb);
    db.insertSBC("4", "1", "2");
    db.insertSBC("3", "1", "O'Hara");
    RecordMap solved = db.SelectSavedSBC();
    EXPECT_EQ(solved.keys(), (std::vector<std::string>{"4", "3"}));
    EXPECT_EQ(text(solved.at("3"), 2), "O'Hara");
    // Unlike a pack name already in use, a repeated challenge throws instead of returning 0.
    EXPECT_THROW(db.insertSBC("4", "1", "2"), DbError) << "a challenge is solved once";
}

TEST_F(SavedTest, ClearAllEmptiesTheFiveTablesOnly) {
    {
        auto players = open(playersDb);
        // The card is copied from the players file into the club, so clearing the club must leave
        // the original alone.
        PlayerRecord p = players.selectSinglePlayer("1:gr").value();
        auto db = open(savedDb);
        db.InsertIntoPlayerSave(p);
        db.InsertIntoPackSave("x", keys(6), "1", "3");
        db.insertOrUpdateMyPack("1", 1);
        db.InsertIntoSquadSave("s", "4-4-2", keys(11), "1", "1");
        db.insertSBC("3", "", "2");
        db.ClearAll();
    }
    // The handles of the block above are gone by now, so the counts come from a newly opened file
    // and not from the handle that cleared it.
    auto db = open(savedDb);
    for (const char* table :
         {"savedPlayers", "savedPacks", "savedMyPacks", "savedSquads", "savedSBC"}) {
        EXPECT_EQ(text(db.query("SELECT count(*) FROM " + std::string(table))[0], 0), "0") << table;
    }
    auto info = open(infoDb);
    EXPECT_EQ(info.selectAllPacks().size(), 3u);
    auto players = open(playersDb);
    EXPECT_EQ(players.getMaxPlayerCountClass("gr"), 40);
}

} // namespace
} // namespace tavrin::data::test
