// The install step from a packaged folder into a data folder, on copies of
// the catalogue the build makes (the packaged one and the newer update, so
// "which version is installed" is seen in the bytes): copy rules by version
// and presence, the catalogue installed as a pair, hostile catalogues refused
// with the old files and version kept, a damaged installed catalogue repaired,
// a club file that holds no club replaced and a damaged one moved aside, a
// stop part-way through an install finished at the next start, and queries
// that never create a database file.
#include "data/DatabaseInstall.h"

#include "DataTestSupport.h"
#include "data/CheckedFiles.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Paths.h"

#include <sqlite3.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

// Every fsync of this test program passes here, so a test can see what
// reached the disk and when; recorded only while a test watches.
namespace {
void (*watchSync)(const std::filesystem::path&) = nullptr;
}

extern "C" int fsync(int fd) {
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    if (watchSync) {
        char target[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0)
            watchSync(target);
    }
    return real(fd);
}

namespace tavrin::data::test {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& content) {
    ASSERT_TRUE(paths::writeFileAtomic(p, content.data(), content.size()));
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        log::clearJournal();
        packaged_ = root_.path() / "packaged";
        update_ = root_.path() / "update";
        data_ = root_.path() / "data";
        fs::create_directories(packaged_);
        fs::create_directories(update_);
        const fs::path build = paths::packaged();
        for (auto f : {playersDb, infoDb, savedDb})
            fs::copy_file(build / f, packaged_ / f);
        const fs::path shippedUpdate = build.parent_path() / "update";
        if (!fs::exists(shippedUpdate / playersDb))
            GTEST_SKIP() << "no update catalogue in this build";
        for (auto f : {playersDb, infoDb})
            fs::copy_file(shippedUpdate / f, update_ / f);
        // A club of one card: what must never be lost.
        fs::copy_file(packaged_ / savedDb, club_ = root_.path() / "club.db");
        sql(club_, "INSERT INTO savedPacks (packName, score, selectedPack) VALUES ('mine', 10, 1)");
    }
    // The data folder as after an earlier run: the update's catalogue
    // (version 41) and the club.
    void installedEarlier(const char* version) {
        fs::create_directories(data_);
        for (auto f : {playersDb, infoDb})
            fs::copy_file(update_ / f, data_ / f, fs::copy_options::overwrite_existing);
        fs::copy_file(club_, data_ / savedDb, fs::copy_options::overwrite_existing);
        if (version)
            prefs_.setString("lastDbUpdate", version);
    }
    bool isPackaged(std::string_view f) { return slurp(data_ / f) == slurp(packaged_ / f); }
    bool isUpdate(std::string_view f) { return slurp(data_ / f) == slurp(update_ / f); }

    TempFolder root_;
    fs::path packaged_, update_, data_, club_;
    MemoryPreferences prefs_;
};

TEST_F(InstallTest, CopyRulesByVersionAndPresence) {
    struct Case {
        const char* name;
        bool installed;     // an earlier run left the update's catalogue and a club
        const char* stored; // "lastDbUpdate", nullptr for never written
        bool catalogueCopied;
        std::string storedAfter;
    };
    const Case cases[] = {
        {"first start", false, nullptr, true, "40"},
        {"unchanged version", true, "40", false, "40"},
        {"application update", true, "39", true, "40"},
        {"downloaded catalogue", true, "41", false, "41"},
        {"unreadable stored version", true, "abc", true, "40"},
        {"stored version out of range", true, "2147483647", true, "40"},
    };
    for (const Case& c : cases) {
        fs::remove_all(data_);
        prefs_.deleteAll();
        if (c.installed)
            installedEarlier(c.stored);
        else if (c.stored)
            prefs_.setString("lastDbUpdate", c.stored);
        InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
        EXPECT_TRUE(r.failed.empty()) << c.name;
        EXPECT_EQ(prefs_.getString("lastDbUpdate", "<unset>"), c.storedAfter) << c.name;
        for (auto f : {playersDb, infoDb})
            EXPECT_TRUE(c.catalogueCopied ? isPackaged(f) : isUpdate(f)) << c.name << " " << f;
        EXPECT_EQ(slurp(data_ / savedDb), slurp(c.installed ? club_ : packaged_ / savedDb))
            << c.name;
        EXPECT_EQ(entries(data_), (std::vector<std::string>{"catalogue-checked", "info20.db", "players20.db", "saved20.db"}))
            << c.name << ": nothing is left behind";
    }
}

// One catalogue file alone may be of another version: both come from the
// package, and a damaged or failing installed catalogue is repaired at start.
TEST_F(InstallTest, MissingDamagedOrFailingCatalogueIsReplacedAsAPair) {
    const struct {
        const char* name;
        std::function<void(const fs::path& data)> harm;
    } cases[] = {
        {"info20.db missing", [](const fs::path& d) { fs::remove(d / infoDb); }},
        {"players20.db truncated",
         [](const fs::path& d) { fs::resize_file(d / playersDb, fs::file_size(d / playersDb) / 3); }},
        {"info20.db not a database", [](const fs::path& d) { put(d / infoDb, "<html>oops</html>"); }},
        {"a pack with a negative price",
         [](const fs::path& d) { sql(d / infoDb, "UPDATE packs SET price = -5000 WHERE Id = 2"); }},
        {"info20.db without its tables (an early query made it)", [](const fs::path& d) {
             fs::remove(d / infoDb);
             sql(d / infoDb, "CREATE TABLE t (x); DROP TABLE t");
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(data_);
        prefs_.deleteAll();
        installedEarlier("41");
        // The first start found the files sound and remembered it.
        ASSERT_TRUE(installPackagedDatabases(packaged_, data_, prefs_, 40).copied.empty());
        c.harm(data_);
        InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
        EXPECT_EQ(r.copied, (std::vector<std::string>{"players20.db", "info20.db"})) << c.name;
        EXPECT_FALSE(r.repaired.empty()) << c.name;
        EXPECT_TRUE(isPackaged(playersDb) && isPackaged(infoDb)) << c.name;
        EXPECT_EQ(prefs_.getString("lastDbUpdate"), "40") << c.name << ": the files are version 40 now";
        EXPECT_EQ(slurp(data_ / savedDb), slurp(club_)) << c.name;
    }
}

TEST_F(InstallTest, UnreadablePackagedCatalogueLeavesTheInstalledOneAndTheVersion) {
    installedEarlier("39");
    fs::remove(packaged_ / infoDb);
    InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
    EXPECT_EQ(r.failed, (std::vector<std::string>{"players20.db", "info20.db"}));
    EXPECT_TRUE(isUpdate(playersDb) && isUpdate(infoDb)) << "neither file is replaced alone";
    EXPECT_FALSE(r.versionStored);
    EXPECT_EQ(prefs_.getString("lastDbUpdate"), "39") << "retried at the next start";
    EXPECT_TRUE(log::journalContains("ERROR:cannot read packaged database"));
    EXPECT_EQ(entries(data_), (std::vector<std::string>{"info20.db", "players20.db", "saved20.db"}));
}

// A downloaded catalogue is staged, checked as a pair and installed whole, or
// refused with the installed files and version untouched.
TEST_F(InstallTest, HostileCataloguesAreRefusedAndTheOldFilesKept) {
    const struct {
        const char* name;
        const char* infoSql;
        const char* playersSql;
        int version;
        const char* reason; // part of the refusal
    } cases[] = {
        {"negative pack price", "UPDATE packs SET price = -1000000000000 WHERE Id = 2", "", 45,
         "price"},
        {"price beyond any balance", "UPDATE packs SET price = 900000000000 WHERE Id = 2", "", 45,
         "price"},
        {"empty card table", "", "DELETE FROM gr", 45, "gr"},
        {"every card table empty", "",
         "DELETE FROM gr; DELETE FROM gc; DELETE FROM gi; DELETE FROM ic; DELETE FROM im; "
         "DELETE FROM ts; DELETE FROM ty",
         45, "no cards"},
        {"opponent names an unknown card",
         "UPDATE presavedsquads SET player3 = '999999:gr' WHERE rowid = 1", "", 45, "999999:gr"},
        {"reward names an unknown pack", "UPDATE sbc SET reward = 'pa#999:1' WHERE rowid = (SELECT rowid FROM sbc WHERE reward <> '' LIMIT 1)", "",
         45, "pa#999:1"},
        {"odds beyond the roll", "UPDATE packs SET odds = '10:5:900' WHERE Id = 2", "", 45, "odds"},
        {"odds not numbers", "UPDATE packs SET odds = 'a:b:c' WHERE Id = 2", "", 45, "odds"},
        {"card value negative", "", "UPDATE gr SET VALUE = '-50' WHERE ID = 40", 45, "VALUE"},
        {"rating out of range", "", "UPDATE gr SET RATING = '250' WHERE ID = 40", 45, "RATING"},
        {"card count beyond a pack", "UPDATE packs SET cardCount = 5000 WHERE Id = 2", "", 45,
         "card count"},
        {"huge version", "", "", 2147483647, "version"},
    };
    for (const auto& c : cases) {
        fs::remove_all(data_);
        prefs_.deleteAll();
        installedEarlier("40");
        const fs::path staging = catalogueStaging(data_);
        fs::create_directories(staging);
        for (auto f : {playersDb, infoDb})
            fs::copy_file(update_ / f, staging / f);
        if (*c.infoSql)
            sql(staging / infoDb, c.infoSql);
        if (*c.playersSql)
            sql(staging / playersDb, c.playersSql);
        std::string problem = installStagedCatalogue(data_, prefs_, c.version);
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.name << ": " << problem;
        EXPECT_TRUE(isUpdate(playersDb) && isUpdate(infoDb)) << c.name;
        EXPECT_EQ(prefs_.getString("lastDbUpdate"), "40") << c.name;
        EXPECT_FALSE(fs::exists(staging)) << c.name;
    }
}

TEST_F(InstallTest, OneFailingFileInstallsNeither) {
    installedEarlier("40");
    const fs::path staging = catalogueStaging(data_);
    fs::create_directories(staging);
    fs::copy_file(packaged_ / playersDb, staging / playersDb); // a sound players20.db
    std::string info = slurp(packaged_ / infoDb);
    put(staging / infoDb, info.substr(0, info.size() / 2));
    EXPECT_NE(installStagedCatalogue(data_, prefs_, 45), "");
    EXPECT_TRUE(isUpdate(playersDb) && isUpdate(infoDb));
    EXPECT_EQ(prefs_.getString("lastDbUpdate"), "40");

    // The same pair, whole, goes in together with its version.
    fs::create_directories(staging);
    for (auto f : {playersDb, infoDb})
        fs::copy_file(packaged_ / f, staging / f);
    EXPECT_EQ(installStagedCatalogue(data_, prefs_, 45), "");
    EXPECT_TRUE(isPackaged(playersDb) && isPackaged(infoDb));
    EXPECT_EQ(prefs_.getString("lastDbUpdate"), "45");
    EXPECT_FALSE(fs::exists(staging));
}

// A download is written unflushed as it arrives. Both files and the staging
// folder reach the disk before the ready note vouches for them, and the
// renames into the data folder before the note goes; else a power cut could
// leave a torn file that the next start installs.
struct SyncSeen {
    fs::path what;
    bool noteThere;   // the ready note existed at that moment
    bool stagedThere; // players20.db was still in the staging folder
};
std::vector<SyncSeen> syncsSeen;
fs::path syncStaging;

TEST_F(InstallTest, StagedFilesReachTheDiskBeforeTheReadyNote) {
    installedEarlier("40");
    const fs::path staging = catalogueStaging(data_);
    fs::create_directories(staging);
    for (auto f : {playersDb, infoDb})
        fs::copy_file(update_ / f, staging / f);
    syncsSeen.clear();
    syncStaging = fs::canonical(staging);
    watchSync = [](const fs::path& p) {
        syncsSeen.push_back({p, fs::exists(syncStaging / "ready"), fs::exists(syncStaging / playersDb)});
    };
    const std::string problem = installStagedCatalogue(data_, prefs_, 41);
    watchSync = nullptr;
    ASSERT_EQ(problem, "");
    EXPECT_TRUE(isUpdate(playersDb) && isUpdate(infoDb));
    auto syncedBeforeNote = [&](const fs::path& p) {
        return std::any_of(syncsSeen.begin(), syncsSeen.end(),
                           [&](const SyncSeen& s) { return s.what == p && !s.noteThere; });
    };
    for (const fs::path& p : {syncStaging / playersDb, syncStaging / infoDb, syncStaging})
        EXPECT_TRUE(syncedBeforeNote(p)) << p;
    EXPECT_TRUE(std::any_of(syncsSeen.begin(), syncsSeen.end(), [&](const SyncSeen& s) {
        return s.what == fs::canonical(data_) && s.noteThere && !s.stagedThere;
    })) << "the data folder is flushed after the renames, while the note is still there";
}

// A restored club is flushed before it replaces the club, and the
// replacement after: a power cut keeps the old club or the whole new one.
struct ClubSync {
    fs::path what;
    bool oldClubThere;
};
std::vector<ClubSync> clubSyncs;
fs::path clubFolder;
std::string oldClub;

TEST_F(InstallTest, RestoredClubReachesTheDiskBeforeItReplacesTheClub) {
    installedEarlier("40");
    oldClub = slurp(data_ / savedDb);
    const std::string restored = slurp(packaged_ / savedDb); // an empty club
    ASSERT_NE(restored, oldClub);
    clubSyncs.clear();
    clubFolder = fs::canonical(data_);
    watchSync = [](const fs::path& p) { clubSyncs.push_back({p, slurp(clubFolder / savedDb) == oldClub}); };
    const std::string problem = replaceDatabaseFile(
        data_ / savedDb, savedDb, std::vector<std::uint8_t>(restored.begin(), restored.end()));
    watchSync = nullptr;
    ASSERT_EQ(problem, "");
    ASSERT_EQ(slurp(data_ / savedDb), restored);
    EXPECT_TRUE(std::any_of(clubSyncs.begin(), clubSyncs.end(), [](const ClubSync& s) {
        return s.what.parent_path() == clubFolder && s.oldClubThere &&
               s.what.filename().string().starts_with("saved20.db.download-");
    })) << "the new file is flushed while the old club is still in place";
    EXPECT_TRUE(std::any_of(clubSyncs.begin(), clubSyncs.end(), [](const ClubSync& s) {
        return s.what == clubFolder && !s.oldClubThere;
    })) << "the folder is flushed once the new club is in place";
}

// A stop between the two renames: the next start finishes a ready install and
// drops an unfinished download.
TEST_F(InstallTest, InterruptedInstallIsFinishedOrDroppedAtTheNextStart) {
    installedEarlier("40");
    const fs::path staging = catalogueStaging(data_);
    fs::create_directories(staging);
    fs::copy_file(update_ / infoDb, staging / infoDb); // players20.db already moved
    fs::copy_file(update_ / playersDb, data_ / playersDb, fs::copy_options::overwrite_existing);
    put(staging / "ready", "41\n");
    installPackagedDatabases(packaged_, data_, prefs_, 40);
    EXPECT_TRUE(isUpdate(playersDb) && isUpdate(infoDb));
    EXPECT_EQ(prefs_.getString("lastDbUpdate"), "41");
    EXPECT_FALSE(fs::exists(staging));

    fs::create_directories(staging);
    fs::copy_file(packaged_ / infoDb, staging / infoDb); // no ready note: a download cut off
    installPackagedDatabases(packaged_, data_, prefs_, 40);
    EXPECT_TRUE(isUpdate(infoDb));
    EXPECT_EQ(prefs_.getString("lastDbUpdate"), "41");
    EXPECT_FALSE(fs::exists(staging));
}

// saved20.db that holds no club is replaced; one that cannot be read is kept
// under a dated name and a new club started; a readable club in an older
// layout is never touched here.
TEST_F(InstallTest, ClubFileThatHoldsNoClubIsReplacedAndADamagedOneMovedAside) {
    const struct {
        const char* name;
        std::function<void(const fs::path& saved)> make;
        bool replaced;
        bool movedAside;
    } cases[] = {
        {"empty file", [](const fs::path& s) { put(s, ""); }, true, false},
        {"database without tables (an early query made it)",
         [](const fs::path& s) { sql(s, "CREATE TABLE t (x); DROP TABLE t"); }, true, false},
        {"tables without a row but one missing",
         [this](const fs::path& s) {
             fs::copy_file(packaged_ / savedDb, s);
             sql(s, "DROP TABLE savedSBC");
         },
         true, false},
        {"not a database", [](const fs::path& s) { put(s, "garbage that was once a club"); }, true,
         true},
        {"truncated club",
         [this](const fs::path& s) {
             std::string club = slurp(club_);
             put(s, club.substr(0, club.size() / 2));
         },
         true, true},
        {"club in an older layout",
         [this](const fs::path& s) {
             fs::copy_file(club_, s);
             sql(s, "DROP TABLE savedSBC");
         },
         false, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(data_);
        prefs_.deleteAll();
        installedEarlier("40");
        fs::remove(data_ / savedDb);
        c.make(data_ / savedDb);
        const std::string before = slurp(data_ / savedDb);
        InstallResult r = installPackagedDatabases(packaged_, data_, prefs_, 40);
        EXPECT_TRUE(r.failed.empty()) << c.name;
        EXPECT_EQ(slurp(data_ / savedDb) == slurp(packaged_ / savedDb), c.replaced) << c.name;
        EXPECT_EQ(!r.damagedClub.empty(), c.movedAside) << c.name;
        if (c.movedAside) {
            EXPECT_EQ(slurp(r.damagedClub), before) << c.name << ": the damaged club is kept whole";
            EXPECT_EQ(r.damagedClub.parent_path(), data_);
            EXPECT_EQ(r.damagedClub.filename().string().rfind("saved20.db.damaged-2", 0), 0u)
                << r.damagedClub;
            EXPECT_NE(damagedClubMessage(r.damagedClub).find(r.damagedClub.filename().string()),
                      std::string::npos);
        }
        if (!c.replaced) {
            EXPECT_EQ(slurp(data_ / savedDb), before) << c.name;
        }
    }
}

TEST_F(InstallTest, QueriesNeverCreateADatabaseFile) {
    fs::create_directories(data_);
    dbAccess db(data_);
    EXPECT_THROW(db.OpenDB(savedDb), DbError);
    EXPECT_FALSE(fs::exists(data_ / savedDb));
    installPackagedDatabases(packaged_, data_, prefs_, 40);
    db.OpenDB(savedDb);
    EXPECT_EQ(db.selectAllMySavedPacks().size(), 0u);
    db.CloseDB();
}

TEST_F(InstallTest, TaskInstallsIntoTheDataFolderAndFinishesAFrameLater) {
    auto prefs = std::make_shared<MemoryPreferences>();
    Preferences::install(prefs);
    paths::setPackaged(packaged_);
    paths::setData(data_);

    TaskScheduler scheduler;
    Lifetime owner;
    InstallResult result;
    TaskHandle h = scheduler.start(owner.ref(), databaseUpdateLocal({}, &result));
    EXPECT_TRUE(h.running()) << "waits one frame";
    EXPECT_EQ(result.copied.size(), 3u);
    scheduler.update(0.016);
    EXPECT_FALSE(h.running());
    EXPECT_EQ(prefs->getString("lastDbUpdate"), std::to_string(applicationVersion()));

    dbAccess db;
    db.OpenDB(infoDb);
    EXPECT_FALSE(db.selectAllPacks().empty());
    db.CloseDB();
    Preferences::install(std::make_shared<MemoryPreferences>());
}

} // namespace
} // namespace tavrin::data::test
