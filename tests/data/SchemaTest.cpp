// The schema file split per database, with the quality template filled in and
// its codes checked, and the numeric affinities of the declared types.
#include "data/Schema.h"

#include "DataTestSupport.h"
#include "data/Sqlite.h"

namespace tavrin::data::test {
namespace {

TEST(SchemaTest, StatementsPerDatabase) {
    auto players = schemaStatements(playersDb, {"gr", "ic"});
    int tables = 0;
    for (const auto& s : players) {
        EXPECT_EQ(s.find("{{code}}"), std::string::npos);
        tables += s.starts_with("CREATE TABLE");
    }
    EXPECT_EQ(tables, 2);
    EXPECT_TRUE(schemaStatements(playersDb).empty());
    for (auto file : {infoDb, savedDb}) {
        EXPECT_FALSE(schemaStatements(file).empty()) << file;
    }
    EXPECT_THROW(schemaStatements("other.db"), std::invalid_argument);
    for (const char* bad : {"", "GR", "g r", "gr\"", "gr;", "g-r"}) {
        EXPECT_THROW(schemaStatements(playersDb, {bad}), std::invalid_argument) << bad;
    }
}

TEST(SchemaTest, ColumnOrderAndNumericTexts) {
    TempFolder folder;
    createDatabase(folder.path() / "p.db", playersDb, {"gr"});
    Connection db(folder.path() / "p.db");
    Statement cols(db, "SELECT name FROM pragma_table_info('gr') ORDER BY cid");
    std::vector<std::string> names;
    while (cols.step()) {
        names.push_back(*cols.column(0));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "CLASSID", "NAME", "RATING", "POSITION",
                                               "PACE", "SHOOT", "PASSING", "DRIBBLING", "DEFENDING",
                                               "PHYSICAL", "NATION", "CLUB", "FACE", "LEAGUE",
                                               "CLASSWORTH", "ISACTIVE", "ISNEWTOTW", "VALUE"}));
    // Texts written go back as the same texts, and compare as numbers.
    db.exec("INSERT INTO gr (ID, NATION, CLASSWORTH, VALUE) VALUES ('7', '07', '2', '9000'),"
            " ('8', '14', '1.5', '50000')");
    Statement s(db, "SELECT ID, NATION, CLASSWORTH, VALUE FROM gr WHERE VALUE <= '50000' "
                    "ORDER BY CLASSWORTH DESC");
    std::vector<Record> rows;
    while (s.step()) {
        rows.push_back(s.row());
    }
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Record{Field("7"), Field("07"), Field("2"), Field("9000")}));
    EXPECT_EQ(rows[1], (Record{Field("8"), Field("14"), Field("1.5"), Field("50000")}));
}

} // namespace
} // namespace tavrin::data::test

namespace tavrin::data::test {
namespace {

// The plan SQLite picks for a statement, as one line.
std::string planOf(const Connection& db, const std::string& sql) {
    Statement s(db, "EXPLAIN QUERY PLAN " + sql);
    std::string plan;
    while (s.step()) plan += text(s.row(), 3) + "; ";
    return plan;
}

// Every club listing and count the screens run is served by an index
// (no sort of the club, no scan of its cards), in a new club and in a club
// of an earlier version once the install step has upgraded it (its old
// single-column indexes replaced).
TEST(SchemaTest, ClubQueriesAreServedByIndexesAlsoAfterTheUpgrade) {
    TempFolder folder;
    const auto fresh = folder.path() / "fresh.db";
    createDatabase(fresh, savedDb);
    // An earlier version's club: the tables, and its three indexes only.
    const auto old = folder.path() / "old.db";
    {
        Connection db(old, OpenMode::CreateMissing);
        for (const auto& s : schemaStatements(savedDb))
            if (!s.starts_with("CREATE INDEX")) db.exec(s);
        db.exec("CREATE INDEX savedPlayers_class ON savedPlayers (CLASSID);"
                "CREATE INDEX savedPlayers_nation ON savedPlayers (NATION);"
                "CREATE INDEX savedPlayers_club ON savedPlayers (CLUB);");
        Connection again(old);
        EXPECT_GT(upgradeIndexes(again, savedDb), 0);
        EXPECT_EQ(upgradeIndexes(again, savedDb), 0); // once is enough
        Statement gone(again, "SELECT count(*) FROM sqlite_master WHERE name = 'savedPlayers_class'");
        ASSERT_TRUE(gone.step());
        EXPECT_EQ(gone.columnInt(0), 0);
    }
    const std::string order = " ORDER BY CLASSWORTH DESC, rating DESC LIMIT 12 OFFSET 0";
    const std::string queries[] = {
        "select * from savedPlayers WHERE NAME not null " + order,
        "select * from savedPlayers WHERE NAME not null AND classid = 'gr'" + order,
        "select * from savedPlayers WHERE NAME not null AND nation = '12'" + order,
        "select * from savedPlayers WHERE NAME not null AND club = '7'" + order,
        "select * from savedPlayers WHERE NAME not null  AND count > 1 AND isActive = 1" + order,
        "select value, count from savedPlayers WHERE NAME not null  AND count > 1 AND isActive = 1"
        " ORDER BY CLASSWORTH DESC, rating DESC",
        "UPDATE savedPlayers SET COUNT = 1 WHERE NAME not null  AND count > 1 AND isActive = 1",
        "SELECT count(name) FROM savedPlayers WHERE classId = 'gr'",
        "SELECT count(name) FROM savedPlayers WHERE nation = '12'",
        "SELECT count(name) FROM savedPlayers WHERE club = '7'",
        "SELECT count(name) FROM savedPlayers",
        "select * from savedPacks ORDER BY CAST(score AS INTEGER) DESC LIMIT 10 OFFSET 0",
        "SELECT * FROM savedSquads WHERE squadName not null ORDER BY CAST(overall AS INTEGER) DESC LIMIT 10 "
        "OFFSET 0",
    };
    for (const auto& file : {fresh, old}) {
        Connection db(file);
        for (const auto& q : queries) {
            std::string plan = planOf(db, q);
            SCOPED_TRACE(file.filename().string() + ": " + q + " -> " + plan);
            EXPECT_NE(plan.find("INDEX"), std::string::npos);
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
        }
    }
}

} // namespace
} // namespace tavrin::data::test
