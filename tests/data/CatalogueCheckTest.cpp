// When the installed catalogue's content is checked again: a folder copied or
// restored with the same bytes is not (whatever its file numbers and times),
// changed bytes are; and the game's check after the first frame, on a worker,
// notes a pass, repairs a failure from the package and drops an answer about
// files replaced while it ran.
#include "data/DatabaseInstall.h"

#include "DataTestSupport.h"
#include "data/CheckedFiles.h"
#include "data/Schema.h"
#include "platform/core/Paths.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <thread>

namespace tavrin::data::test {
namespace {

namespace fs = std::filesystem;

// A price the content rules refuse, in place of one they accept: the same
// size of file, so only the bytes tell the two apart.
constexpr const char* kBadPrice = "UPDATE packs SET price = -5000 WHERE Id = 2";

class CatalogueCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        paths::setPackaged({}); // the build's, whatever a test before set
        packaged_ = root_.path() / "packaged";
        data_ = root_.path() / "data";
        fs::create_directories(packaged_);
        for (auto f : {playersDb, infoDb, savedDb})
            fs::copy_file(paths::packaged() / f, packaged_ / f);
        fs::create_directories(data_);
        for (auto f : {playersDb, infoDb, savedDb})
            fs::copy_file(packaged_ / f, data_ / f);
        prefs_->setString("lastDbUpdate", std::to_string(applicationVersion()));
    }
    void TearDown() override {
        stopCatalogueCheck();
        deferCatalogueChecks(false);
        Preferences::install(std::make_shared<MemoryPreferences>());
    }
    // The installed catalogue refused by the content rules, yet noted as
    // checked: whether a start checks again shows in whether it is repaired.
    void badButNoted(const fs::path& folder) {
        sql(folder / infoDb, kBadPrice);
        markCatalogueChecked(folder);
        ASSERT_FALSE(checkCatalogueFolder(folder).empty());
    }
    bool isPackaged(const fs::path& folder) {
        return slurp(folder / infoDb) == slurp(packaged_ / infoDb) &&
               slurp(folder / playersDb) == slurp(packaged_ / playersDb);
    }
    // Runs the frame loop's part until the check is through (a real worker:
    // bounded real time).
    void runCheck() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (runDueCatalogueCheck()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the check never finished";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    TempFolder root_;
    fs::path packaged_, data_;
    std::shared_ptr<MemoryPreferences> prefs_ = std::make_shared<MemoryPreferences>();
};

TEST_F(CatalogueCheckTest, SameBytesAreNotCheckedAgainChangedBytesAre) {
    const fs::path copy = root_.path() / "copy";
    const struct {
        const char* name;
        std::function<void(const fs::path& from, const fs::path& to)> move;
        bool checkedAgain;
    } cases[] = {
        {"kept in place", [](const fs::path& from, const fs::path& to) { fs::rename(from, to); },
         false},
        {"copied with times kept (cp -a, a restore)",
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to);
             for (auto f : {playersDb, infoDb})
                 fs::last_write_time(to / f, fs::last_write_time(from / f));
         },
         false},
        {"copied plainly (new times)",
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to);
             for (auto f : {playersDb, infoDb})
                 fs::last_write_time(to / f, fs::last_write_time(from / f) + std::chrono::hours(1));
         },
         false},
        {"same size and bytes changed",
         [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to);
             sql(to / infoDb, "UPDATE packs SET price = -5001 WHERE Id = 2");
         },
         true},
        {"a file of another size", [](const fs::path& from, const fs::path& to) {
             fs::copy(from, to);
             sql(to / playersDb, "CREATE TABLE padding (x); INSERT INTO padding VALUES (randomblob(9000))");
         },
         true},
    };
    for (const auto& c : cases) {
        fs::remove_all(copy);
        const fs::path from = root_.path() / "from";
        fs::remove_all(from);
        fs::copy(data_, from);
        badButNoted(from);
        c.move(from, copy);
        const std::string before = slurp(copy / infoDb);
        InstallResult r = installPackagedDatabases(packaged_, copy, *prefs_, applicationVersion());
        EXPECT_EQ(!r.repaired.empty(), c.checkedAgain) << c.name;
        EXPECT_EQ(isPackaged(copy), c.checkedAgain) << c.name;
        if (!c.checkedAgain) {
            EXPECT_EQ(slurp(copy / infoDb), before) << c.name;
            // Noted anew: a second start needs no reading of the bytes.
            InstallResult again = installPackagedDatabases(packaged_, copy, *prefs_, applicationVersion());
            EXPECT_TRUE(again.repaired.empty()) << c.name;
        }
    }
}

// The game's own install leaves the content check for after the first frame.
TEST_F(CatalogueCheckTest, TheGamesCheckRunsAfterTheFirstFrameAndRepairsAFailure) {
    sql(data_ / infoDb, kBadPrice); // not noted: the rules run
    Preferences::install(prefs_);
    paths::setPackaged(packaged_);
    paths::setData(data_);
    deferCatalogueChecks(true);
    ensureDatabasesInstalled({});
    EXPECT_FALSE(isPackaged(data_)) << "not checked before the first frame";
    EXPECT_TRUE(catalogueCheckPending());
    runCheck();
    EXPECT_FALSE(catalogueCheckPending());
    EXPECT_TRUE(isPackaged(data_)) << "repaired from the package";
    EXPECT_TRUE(checkCatalogueFolder(data_).empty());
    EXPECT_EQ(prefs_->getString("lastDbUpdate"), std::to_string(applicationVersion()));
    EXPECT_EQ(slurp(data_ / "catalogue-checked").find("<missing>"), std::string::npos);
}

TEST_F(CatalogueCheckTest, APassIsNotedAndAnAnswerAboutReplacedFilesDropped) {
    const struct {
        const char* name;
        bool replaceWhileChecking;
    } cases[] = {{"a sound catalogue", false}, {"files replaced while the check ran", true}};
    for (const auto& c : cases) {
        const fs::path data = root_.path() / (std::string("d") + (c.replaceWhileChecking ? "1" : "0"));
        fs::copy(data_, data);
        fs::remove(data / "catalogue-checked");
        if (c.replaceWhileChecking)
            sql(data / infoDb, kBadPrice);
        Preferences::install(prefs_);
        paths::setPackaged(packaged_);
        paths::setData(data);
        deferCatalogueChecks(true);
        ensureDatabasesInstalled({});
        ASSERT_TRUE(runDueCatalogueCheck()) << c.name << ": started";
        std::string replaced;
        if (c.replaceWhileChecking) {
            // What a download does: checked files put in place by rename.
            fs::path staged = data / "staged.db";
            fs::copy_file(packaged_ / infoDb, staged);
            sql(staged, "UPDATE packs SET price = price + 1 WHERE Id = 2");
            fs::rename(staged, data / infoDb);
            replaced = slurp(data / infoDb);
        }
        runCheck();
        if (c.replaceWhileChecking) {
            EXPECT_EQ(slurp(data / infoDb), replaced) << c.name << ": the new file stays";
            EXPECT_EQ(slurp(data / "catalogue-checked"), "<missing>") << c.name;
        } else {
            EXPECT_NE(slurp(data / "catalogue-checked"), "<missing>") << c.name;
            InstallResult r = installPackagedDatabases(packaged_, data, *prefs_, applicationVersion());
            EXPECT_TRUE(r.repaired.empty()) << c.name;
        }
    }
}

} // namespace
} // namespace tavrin::data::test
