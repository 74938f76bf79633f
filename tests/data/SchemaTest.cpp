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
