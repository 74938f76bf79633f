// The generated catalogue and its validator: a fresh catalogue passes, the
// update catalogue passes and differs as promised, the generator is
// deterministic, and broken copies are rejected with the faulty row named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include "Db.h"
#include "DbWriter.h"
#include "Generator.h"
#include "SchemaFile.h"
#include "Validator.h"

using namespace tavrin::content;
namespace fs = std::filesystem;

namespace {

// The generated folders are expensive to build, so one set serves the whole suite. Tests only read
// "packaged" and "update"; a test that needs damaged data gets its own folder from brokenCopy, so
// the order of the tests does not matter.
class CatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test programs that run at the same time out of each other's folder.
        // A later process can get the same id again, so leftovers are removed before anything is
        // written.
        root_ = new fs::path(fs::temp_directory_path() / ("tavrin-content-test-" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        schema_ = new SchemaFile(SchemaFile::defaultPath());
        cat_ = new Catalogue(buildCatalogue(20, 40));
        // The last argument goes with saved20.db: the packaged folder, written with true, must
        // hold it because brokenCopy copies it, while the update folder, written with false, is
        // checked to have none.
        writeDatabases(*cat_, *schema_, *root_ / "packaged", true);
        // The update is derived from the packaged catalogue, so cat_ has to be built first. The 41
        // given here comes back through upd.version as the first half of the version file's
        // "41:40".
        Catalogue upd = buildUpdate(*cat_, 20, 41);
        writeDatabases(upd, *schema_, *root_ / "update", false);
        writeVersionFile(*root_ / "update", upd.version, 40);
    }
    static void TearDownTestSuite() {
        // The folder goes first, because its path is read from root_, which is deleted below.
        fs::remove_all(*root_);
        delete cat_;
        delete schema_;
        delete root_;
    }

    // A copy of the packaged folder with one statement run on one of its files.
    fs::path brokenCopy(const std::string& name, const std::string& file, const std::string& sql) {
        // The folder is named after the case, so two cases with the same name would replace each
        // other's copy.
        fs::path dir = *root_ / ("broken-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* f : {"info20.db", "players20.db", "saved20.db"}) fs::copy_file(*root_ / "packaged" / f, dir / f);
        // The file is opened for writing here, unlike the databases the update test compares. The
        // handle is local, so it is gone before the caller validates the folder.
        Db db(dir / file, false);
        db.exec(sql);
        return dir;
    }

    // These are null until SetUpTestSuite has run and are owned by the suite; tests borrow them
    // and must not delete or replace them.
    static fs::path* root_;
    static SchemaFile* schema_;
    static Catalogue* cat_;
};

fs::path* CatalogueTest::root_ = nullptr;
SchemaFile* CatalogueTest::schema_ = nullptr;
Catalogue* CatalogueTest::cat_ = nullptr;

// Each entry ends in a newline, so a search for text without one can only match inside a single
// error. An empty list gives an empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += e + "\n";
    return s;
}

} // namespace

TEST_F(CatalogueTest, FreshCatalogueAndUpdatePass) {
    auto r = validateFolder(*root_ / "packaged", *schema_);
    EXPECT_TRUE(r.ok()) << joined(r.errors);
    // Card, pack, formation and challenge counts are held to bounds, which leaves the generator
    // room to change; the number of opponents must be exact.
    EXPECT_GE(r.cards, 15000u);
    EXPECT_LE(r.cards, 18000u);
    EXPECT_GE(r.packs, 30u);
    EXPECT_GE(r.formations, 12u);
    EXPECT_GE(r.challenges, 55u);
    EXPECT_EQ(r.opponents, 30u);
    EXPECT_NE(r.summary().find("passed"), std::string::npos);

    auto u = validateFolder(*root_ / "update", *schema_);
    EXPECT_TRUE(u.ok()) << joined(u.errors);
    EXPECT_GT(u.cards, r.cards);
    EXPECT_GT(u.packs, r.packs);
    std::ifstream version(*root_ / "update" / "qalvo20Version.txt");
    // The extra parentheses around the first iterator stop the compiler from reading this line as
    // a function declaration. The whole file is compared, so even a trailing newline would fail.
    std::string text((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "41:40");
    EXPECT_FALSE(fs::exists(*root_ / "update" / "saved20.db"));
    // Some cards of the packaged catalogue were re-rated in the update.
    Db a(*root_ / "packaged" / "players20.db", true), b(*root_ / "update" / "players20.db", true);
    auto before = a.query("SELECT ID, RATING FROM gc"), after = b.query("SELECT ID, RATING FROM gc");
    // Rows are paired by position below, so a difference in length has to end the test before
    // after[i] could run past the end.
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    // Column 0 is ID and column 1 is RATING; each comparison adds 0 or 1, so the sum is the number
    // of re-rated cards.
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i][1] != after[i][1];
    EXPECT_GT(changed, 0);
}

TEST_F(CatalogueTest, SameSeedSameCatalogueOtherSeedOther) {
    Catalogue again = buildCatalogue(20, 40), other = buildCatalogue(21, 40);
    // Flattens cards, packs, challenges and preset squads into one list that compares by content
    // and order. Other parts of the catalogue, such as formations, are not compared here.
    auto rows = [](const Catalogue& c) {
        std::vector<Row> all;
        for (const auto& [q, v] : c.cards)
            for (const auto& card : v) all.push_back(card.toRow());
        for (const auto& p : c.packs) all.push_back(p.toRow());
        for (const auto& s : c.sbcInfo) all.push_back(s.toRow());
        for (const auto& s : c.presaved) all.push_back(s.toRow());
        return all;
    };
    EXPECT_EQ(rows(again), rows(*cat_));
    EXPECT_NE(rows(other), rows(*cat_));
}

TEST_F(CatalogueTest, UpgradesAreVersionsOfBasePlayers) {
    // Every in-form and team-of-the-season card has a base card of the same
    // name, nation and face number, rated lower.
    std::map<std::string, const Card*> base;
    // The pointers lead into cat_, which outlives the test. Should a name occur in several base
    // qualities, the later one in this list wins, so "gr" replaces "gc".
    for (const char* q : {"bc", "br", "sc", "sr", "gc", "gr"})
        for (const auto& c : cat_->cards.at(q)) base[c.name] = &c;
    for (const char* q : {"gi", "si", "ts", "ty", "rw"}) {
        for (const auto& c : cat_->cards.at(q)) {
            auto it = base.find(c.name);
            // This must be an ASSERT, since the lines below dereference the iterator.
            ASSERT_NE(it, base.end()) << q << " " << c.name;
            EXPECT_EQ(it->second->nation, c.nation) << c.name;
            EXPECT_GT(c.rating, it->second->rating) << c.name;
            // A large picture carries a "p" before the same number, so "p123" is compared as "123"
            // with the base card's face.
            std::string number = c.face[0] == 'p' ? c.face.substr(1) : c.face;
            EXPECT_EQ(number, it->second->face) << c.name;
        }
    }
    // Special qualities use the large pictures; icons live in their own league and club.
    for (const char* q : {"ic", "im", "ts", "ty"})
        for (const auto& c : cat_->cards.at(q)) EXPECT_EQ(c.face[0], 'p') << q << " " << c.name;
    std::set<int> iconLeagues, iconClubs;
    for (const auto& c : cat_->cards.at("ic")) {
        iconLeagues.insert(c.league);
        iconClubs.insert(c.club);
    }
    // A size of exactly one proves both that there are icons and that they all share one league.
    EXPECT_EQ(iconLeagues.size(), 1u);
    EXPECT_EQ(iconClubs.size(), 1u);
}

TEST_F(CatalogueTest, BrokenCopiesAreRejectedNamingTheRow) {
    struct Case {
        const char* name;
        const char* file;
        std::string sql;
        // A part of the error text, not the whole of it. The "overall" case pairs rowid 3 with
        // presaved[2], because SQLite counts rowids from 1 and the vector from 0.
        std::string expected;
    } cases[] = {
        {"cheap", "info20.db", "UPDATE packs SET price = 100 WHERE Id = 9", "packs row Id=9: a quick sale"},
        {"nation", "info20.db", "UPDATE packs SET nationFilter = '999' WHERE Id = 30", "packs row Id=30: nation filter"},
        {"position", "info20.db", "UPDATE packs SET positionFilter = '''XX''' WHERE Id = 50",
         "packs row Id=50: quality"},
        {"guarantee", "info20.db", "UPDATE packs SET guaranteeRating = 99 WHERE Id = 6", "packs row Id=6: guarantee gr 99"},
        {"club", "players20.db", "UPDATE gr SET CLUB = '99999' WHERE ID = 12", "players20.db gr row ID=12: CLUB"},
        {"cheapcard", "players20.db", "UPDATE gr SET VALUE = 60 WHERE ID = 12",
         "players20.db gr row ID=12: VALUE 60 is under 100"},
        {"topthirty", "players20.db", "UPDATE gr SET RATING = 99 WHERE ID = 200", "players20.db gr: a card above ID 30"},
        {"overall", "info20.db", "UPDATE presavedsquads SET overall = overall + 1 WHERE rowid = 3",
         "presavedsquads row " + cat_->presaved[2].name + ": overall"},
        {"objective", "info20.db", "UPDATE sbcinfo SET rating = 'mi:99' WHERE id = 111", "sbcinfo row id=111: the witness"},
        {"witness", "info20.db", "DELETE FROM sbcwitness WHERE id = '105'", "sbcinfo row id=105: has no witness"},
        {"reward", "info20.db", "UPDATE sbc SET reward = 'pa#999:1' WHERE id = 101", "sbc row id=101: reward 'pa#999:1'"},
        {"link", "info20.db", "UPDATE formations SET links = '0:11' WHERE name = '4-4-2'", "formations row 4-4-2: link"},
        {"columns", "info20.db", "ALTER TABLE nations ADD COLUMN flag TEXT", "table nations column 2"},
        {"saved", "saved20.db", "INSERT INTO savedMyPacks VALUES (1, 1)", "saved20.db table savedMyPacks is not empty"},
    };
    for (const auto& c : cases) {
        // Every case starts from a fresh copy, so its error comes from its own statement and not
        // from an earlier one.
        auto r = validateFolder(brokenCopy(c.name, c.file, c.sql), *schema_);
        EXPECT_FALSE(r.ok()) << c.name;
        // One broken value may cause further errors, so the expected text only has to appear
        // somewhere among them.
        EXPECT_NE(joined(r.errors).find(c.expected), std::string::npos) << c.name << ":\n" << joined(r.errors);
        EXPECT_NE(r.summary().find("FAILED"), std::string::npos) << c.name;
    }
}

TEST_F(CatalogueTest, PicturesAreCheckedOnRequest) {
    ValidateOptions o;
    // The first test validates this same folder without the option and gets no errors, so the
    // missing picture is reported only because it was asked for.
    o.checkPictures = true;
    auto r = validateFolder(*root_ / "packaged", *schema_, o);
    EXPECT_NE(joined(r.errors).find("picture Cards/grFull is missing"), std::string::npos);
}
