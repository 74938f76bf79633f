// The install step from a packaged folder into a data folder: first start,
// unchanged version, application update, downloaded catalogue, a missing
// packaged file, and the task form run by a scheduler.
#include "data/DatabaseInstall.h"

#include "DataTestSupport.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Paths.h"

namespace tavrin::data::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::string s;
    return paths::readFile(p, s) ? s : "<missing>";
}

void put(const fs::path& p, const std::string& content) {
    ASSERT_TRUE(paths::writeFileAtomic(p, content.data(), content.size()));
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        log::clearJournal();
        packaged_ = root_.path() / "packaged";
        data_ = root_.path() / "data";
        fs::create_directories(packaged_);
        for (auto f : {playersDb, infoDb, savedDb}) {
            put(packaged_ / f, "packaged " + std::string(f));
        }
    }
    TempFolder root_;
    fs::path packaged_;
    fs::path data_;
    MemoryPreferences prefs_;
};

TEST_F(InstallTest, CopyRulesByVersionAndPresence) {
    struct Case {
        const char* name;
        bool dataPresent;   // all three files already in the data folder
        const char* stored; // "lastDbUpdate", nullptr for never written
        std::vector<std::string> copied;
        std::string storedAfter;
    };
    const Case cases[] = {
        {"first start", false, nullptr, {"players20.db", "info20.db", "saved20.db"}, "40"},
        {"unchanged version", true, "40", {}, "40"},
        {"application update", true, "39", {"players20.db", "info20.db"}, "40"},
        {"downloaded catalogue", true, "52", {}, "52"},
        {"unreadable stored version", true, "abc", {"players20.db", "info20.db"}, "40"},
    };
    for (const Case& c : cases) {
        fs::remove_all(data_);
        fs::create_directories(data_);
        prefs_.deleteAll();
        if (c.stored) {
            prefs_.setString("lastDbUpdate", c.stored);
        }
        if (c.dataPresent) {
            for (auto f : {playersDb, infoDb, savedDb}) {
                put(data_ / f, "old " + std::string(f));
            }
        }
        InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
        EXPECT_EQ(r.copied, c.copied) << c.name;
        EXPECT_TRUE(r.failed.empty()) << c.name;
        EXPECT_EQ(prefs_.getString("lastDbUpdate", "<unset>"), c.storedAfter) << c.name;
        for (auto f : {playersDb, infoDb, savedDb}) {
            bool copied = std::find(c.copied.begin(), c.copied.end(), f) != c.copied.end();
            EXPECT_EQ(slurp(data_ / f), (copied ? "packaged " : "old ") + std::string(f))
                << c.name << " " << f;
        }
    }
}

TEST_F(InstallTest, MissingCatalogueFileIsCopiedEvenAtTheSameVersion) {
    fs::create_directories(data_);
    put(data_ / playersDb, "old players");
    put(data_ / savedDb, "my club");
    prefs_.setString("lastDbUpdate", "40");
    InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
    EXPECT_EQ(r.copied, (std::vector<std::string>{"info20.db"}));
    EXPECT_EQ(slurp(data_ / savedDb), "my club");
}

// A screen that read the club before the first install left an empty file
// (SQLite creates one on opening): the packaged club replaces it, while a
// club with tables, or a file that is no database, is never replaced.
TEST_F(InstallTest, AnEmptyClubFileIsReplacedAndNothingElse) {
    fs::create_directories(data_);
    { Connection empty(data_ / savedDb); }
    ASSERT_TRUE(fs::exists(data_ / savedDb));
    InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
    EXPECT_NE(std::find(r.copied.begin(), r.copied.end(), "saved20.db"), r.copied.end());
    EXPECT_EQ(slurp(data_ / savedDb), "packaged saved20.db");

    createDatabase(data_ / savedDb, savedDb);
    const std::string club = slurp(data_ / savedDb);
    r = installPackagedDatabases(packaged_, data_, prefs_, 40);
    EXPECT_EQ(std::find(r.copied.begin(), r.copied.end(), "saved20.db"), r.copied.end());
    EXPECT_EQ(slurp(data_ / savedDb), club);
}

TEST_F(InstallTest, FailedReadLeavesTheOldFileAndTheVersion) {
    fs::create_directories(data_);
    put(data_ / infoDb, "old info");
    fs::remove(packaged_ / infoDb);
    prefs_.setString("lastDbUpdate", "39");
    InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
    EXPECT_EQ(r.failed, (std::vector<std::string>{"info20.db"}));
    EXPECT_EQ(slurp(data_ / infoDb), "old info");
    EXPECT_EQ(slurp(data_ / playersDb), "packaged players20.db");
    EXPECT_FALSE(r.versionStored);
    EXPECT_EQ(prefs_.getString("lastDbUpdate"), "39") << "retried at the next start";
    EXPECT_TRUE(log::journalContains("ERROR:cannot read packaged database"));
    // Nothing but the three databases is left in the data folder.
    int files = 0;
    for (const auto& e : fs::directory_iterator(data_)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 3);
}

TEST_F(InstallTest, TaskInstallsIntoTheDataFolderAndFinishesAFrameLater) {
    // A real catalogue, so the installed files open and answer queries.
    fixture::Catalogue::standard().write(packaged_);
    auto prefs = std::make_shared<MemoryPreferences>();
    Preferences::install(prefs);
    paths::setPackaged(packaged_);
    paths::setData(data_);

    TaskScheduler scheduler;
    Lifetime owner;
    InstallResult result;
    TaskHandle h = scheduler.start(owner.ref(), databaseUpdateLocal(&result));
    EXPECT_TRUE(h.running()) << "waits one frame";
    EXPECT_EQ(result.copied.size(), 3u);
    scheduler.update(0.016);
    EXPECT_FALSE(h.running());
    EXPECT_EQ(prefs->getString("lastDbUpdate"), std::to_string(applicationVersion()));

    dbAccess db;
    db.OpenDB(infoDb);
    EXPECT_EQ(db.selectAllPacks().size(), 3u);
    db.CloseDB();
    Preferences::install(std::make_shared<MemoryPreferences>());
}

} // namespace
} // namespace tavrin::data::test
