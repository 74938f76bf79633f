// The encrypted preference file: typed round trips across a reopen, damage
// recovery through the previous copy, and where the key comes from.
#include "platform/services/FilePreferences.h"

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tavrin {
namespace {
namespace fs = std::filesystem;

// Drives a preference store through real files in a temporary folder, closing and reopening it so
// that the values checked have come back from disk. Some tests open the store with the fixture's
// fixed key; others go through openInDataFolder or loadPreferenceKey, where the key comes from a
// file or a setting. The damage tests rely on a set call writing the file at once and moving the
// former contents to the .prev copy, so the order of set calls decides what a fallback returns.
// Raw bytes are overwritten only after the writing store has gone out of scope.
class FilePreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs, and tests within one run, out of
        // each other's folders.
        dir_ = fs::temp_directory_path() /
               ("tavrin-prefs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        log::setEcho(false);
        // The journal outlives a single test, so an older message could otherwise satisfy a later
        // journalContains check.
        log::clearJournal();
        key_.fill(7);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds a new store over the same path and key, so calling it again within a test acts as a
    // restart of the program.
    FilePreferences open() { return FilePreferences(dir_ / "prefs.dat", key_); }

    fs::path dir_;
    PreferenceKey key_{};
};

std::string readAll(const fs::path& file) {
    // Binary mode matters because sealed bytes may hold any value, and the tests compare and
    // damage them exactly.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The string's own length is written, zero bytes included, and the stream closes on return, so
    // a store opened next sees the whole content.
    out << bytes;
}

TEST_F(FilePreferencesTest, EveryTypeSurvivesAReopenAndUnsetKeysGiveTheDefault) {
    {
        auto prefs = open();
        // Needs more than 32 bits, so a value narrowed on its way to disk and back would show.
        prefs.setInt("coins", -1234567890123);
        // This fraction is exact in binary floating point, which allows the plain equality check
        // after the reopen.
        prefs.setFloat("subCategoryY", -412.75);
        prefs.setString("clubName", "Tavrin \"FC\" \xc3\xa9\n");
        prefs.setBool("SoundOn", false);
        prefs.setInt("replaced", 1);
        // A second set under the same key changes its type as well as its value: after this the
        // key is text, and the integer 1 is gone.
        prefs.setString("replaced", "now text");
        prefs.setString("empty", "");
        prefs.setFloat("notANumber", std::nan(""));
        prefs.setFloat("huge", -HUGE_VAL);
    }
    auto prefs = open();
    EXPECT_EQ(prefs.getInt("coins", 0), -1234567890123);
    EXPECT_EQ(prefs.getFloat("subCategoryY", 0), -412.75);
    EXPECT_EQ(prefs.getString("clubName", ""), "Tavrin \"FC\" \xc3\xa9\n");
    EXPECT_FALSE(prefs.getBool("SoundOn", true));
    EXPECT_EQ(prefs.getString("replaced", ""), "now text");
    EXPECT_EQ(prefs.getInt("replaced", 9), 9) << "a key read as another type gives the default";
    EXPECT_TRUE(prefs.hasKey("empty"));
    EXPECT_EQ(prefs.getString("empty", "fallback"), "");
    EXPECT_TRUE(std::isnan(prefs.getFloat("notANumber", 0))) << "JSON has no NaN; kept anyway";
    EXPECT_EQ(prefs.getFloat("huge", 0), -HUGE_VAL);

    // These keys were never set, and the defaults differ from zero, false and empty text, so a
    // getter that ignored its default would fail here.
    EXPECT_EQ(prefs.getInt("giftDay", -1), -1);
    EXPECT_EQ(prefs.getString("clickedPack", "none"), "none");
    EXPECT_TRUE(prefs.getBool("MusicOn", true));
    EXPECT_FALSE(prefs.hasKey("giftDay"));
}

TEST_F(FilePreferencesTest, DeletionIsKeptAcrossAReopen) {
    {
        auto prefs = open();
        prefs.setInt("a", 1);
        prefs.setInt("b", 2);
        prefs.deleteKey("a");
    }
    {
        auto prefs = open();
        // Key b must survive beside the missing a, which shows that deleteKey removes one entry
        // and not the whole store.
        EXPECT_FALSE(prefs.hasKey("a"));
        EXPECT_EQ(prefs.getInt("b", 0), 2);
        prefs.deleteAll();
    }
    EXPECT_FALSE(open().hasKey("b"));
}

TEST_F(FilePreferencesTest, TheFileHoldsNoPlainText) {
    open().setString("clubName", "SecretClubName");
    const std::string bytes = readAll(dir_ / "prefs.dat");
    EXPECT_EQ(bytes.find("SecretClubName"), std::string::npos);
    // The key name is searched for as well as the value, so sealing the values alone would not be
    // enough.
    EXPECT_EQ(bytes.find("clubName"), std::string::npos);
}

// Each kind of damage to the newest file makes the previous copy win, with
// every key of that copy intact and the fault logged.
TEST_F(FilePreferencesTest, ADamagedFileFallsBackToThePreviousCopy) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path&);
    };
    const Case cases[] = {
        {"one bit flipped in the sealed text",
         [](const fs::path& f) {
             std::string b = readAll(f);
             // Flips the lowest bit of the twentieth byte from the end and leaves the length
             // unchanged. The file must hold at least 20 bytes, or the unsigned subtraction would
             // wrap around.
             b[b.size() - 20] ^= 0x01;
             writeAll(f, b);
         }},
        {"cut short mid-write",
         [](const fs::path& f) {
             std::string b = readAll(f);
             writeAll(f, b.substr(0, b.size() / 2));
         }},
        {"emptied", [](const fs::path& f) { writeAll(f, ""); }},
        {"replaced by another key's file",
         [](const fs::path& f) {
             PreferenceKey other{};
             // The fixture key is filled with 7, so this makes an intact file that cannot be
             // opened with the key the test uses.
             other.fill(9);
             fs::path alien = f.parent_path() / "alien.dat";
             FilePreferences(alien, other).setInt("coins", 5);
             // The target already exists, and copy_file would report an error without the
             // overwrite option.
             fs::copy_file(alien, f, fs::copy_options::overwrite_existing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case clears the folder itself; otherwise
        // copies left by the case before could be read.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        {
            auto prefs = open();
            prefs.setString("clubName", "Harbour");
            prefs.setInt("coins", 100);
            prefs.setInt("coins", 250); // the previous copy now holds coins = 100
        }
        c.damage(dir_ / "prefs.dat");
        // Cleared after the damage, so the message checked below can come only from the open that
        // follows.
        log::clearJournal();
        auto prefs = open();
        // 100 means the .prev copy was read: 250 would be the damaged file's value, and 0 would
        // mean that both copies were lost.
        EXPECT_EQ(prefs.getInt("coins", 0), 100);
        EXPECT_EQ(prefs.getString("clubName", ""), "Harbour");
        EXPECT_TRUE(log::journalContains("damaged"));
    }
}

// After a fallback the damaged file must never become the previous copy:
// damaging the newest file a second time still leaves a good copy to read.
TEST_F(FilePreferencesTest, ADamagedFileNeverReplacesTheGoodCopy) {
    {
        auto prefs = open();
        prefs.setInt("coins", 1);
        prefs.setInt("coins", 2);
    }
    writeAll(dir_ / "prefs.dat", "garbage");
    {
        auto prefs = open();
        ASSERT_EQ(prefs.getInt("coins", 0), 1);
        // This write must not move the garbage into .prev. Afterwards the newest file holds 3 and
        // .prev still holds 1.
        prefs.setInt("coins", 3);
    }
    writeAll(dir_ / "prefs.dat", "garbage again");
    // The 3 is lost with the damaged file and the answer is 1 again. Had the garbage been moved
    // into .prev, nothing readable would be left and the default 0 would come back.
    EXPECT_EQ(open().getInt("coins", 0), 1);
}

// The files kept aside under their dated names, in name order.
std::vector<std::string> aside(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".unreadable-") != std::string::npos)
            out.push_back(readAll(e.path()));
    // Directory order is unspecified. Sorting the contents, which are what is returned here, lets
    // a caller compare them with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(FilePreferencesTest, BothCopiesUnreadableAreKeptAsideNeverSealedOver) {
    {
        auto prefs = open();
        prefs.setInt("coins", 1);
        prefs.setInt("coins", 2);
    }
    writeAll(dir_ / "prefs.dat", "x");
    writeAll(dir_ / "prefs.dat.prev", "y");
    auto prefs = open();
    EXPECT_TRUE(prefs.wasReset());
    EXPECT_FALSE(prefs.hasKey("coins"));
    EXPECT_TRUE(log::journalContains("cannot be read; kept as"));
    // Different one-letter contents show that both files were kept, and that neither took the
    // other's name.
    EXPECT_EQ(aside(dir_), (std::vector<std::string>{"x", "y"}));
    prefs.setInt("coins", 7);
    EXPECT_TRUE(prefs.lastWriteOk());
    // A second open proves that the reset happens once: the new file reads normally, and wasReset
    // describes this open, not the history of the folder.
    auto again = open();
    EXPECT_EQ(again.getInt("coins", 0), 7);
    EXPECT_FALSE(again.wasReset());
    EXPECT_EQ(aside(dir_), (std::vector<std::string>{"x", "y"})) << "still there after a write";
}

TEST_F(FilePreferencesTest, KeyFileIsMadeOwnerOnlyAndReusedAcrossRuns) {
    Settings settings;
    const fs::path keyFile = dir_ / "preferences.key";
    {
        auto prefs = FilePreferences::openInDataFolder(dir_, settings);
        ASSERT_NE(prefs, nullptr);
        prefs->setInt("coins", 20000);
    }
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(keyFile), 32u);

    auto reopened = FilePreferences::openInDataFolder(dir_, settings);
    ASSERT_NE(reopened, nullptr);
    // The value can be read only if the second call used the stored key; a newly made one could
    // not open the file.
    EXPECT_EQ(reopened->getInt("coins", 0), 20000);
}

// Losing the key file loses the sealed values (nothing can read them): the
// files sealed under it are kept aside, never sealed over, and the store
// starts cleanly with a new key.
TEST_F(FilePreferencesTest, AMissingKeyFileKeepsTheOldFilesAside) {
    Settings settings;
    FilePreferences::openInDataFolder(dir_, settings)->setInt("coins", 5);
    // Two separate writes are needed so that a .prev file exists: the newest file then holds 6 and
    // .prev holds 5.
    FilePreferences::openInDataFolder(dir_, settings)->setInt("coins", 6);
    const std::string sealed = readAll(dir_ / "preferences.dat");
    const std::string previous = readAll(dir_ / "preferences.dat.prev");
    fs::remove(dir_ / "preferences.key");
    log::clearJournal();

    auto prefs = FilePreferences::openInDataFolder(dir_, settings);
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->wasReset());
    EXPECT_TRUE(fs::exists(dir_ / "preferences.key"));
    EXPECT_FALSE(prefs->hasKey("coins"));
    // The reset moves the old file away and writes no new one, so preferences.dat stays absent
    // until the first set below.
    EXPECT_FALSE(fs::exists(dir_ / "preferences.dat"));
    auto kept = aside(dir_);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_NE(std::find(kept.begin(), kept.end(), sealed), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), previous), kept.end());
    prefs->setInt("coins", 7);
    EXPECT_EQ(FilePreferences::openInDataFolder(dir_, settings)->getInt("coins", 0), 7);
}

TEST_F(FilePreferencesTest, KeyFromTheSettingReplacesTheKeyFile) {
    Settings settings;
    settings.set("preferencesKey", std::string(64, 'a'));
    auto key = loadPreferenceKey(dir_ / "preferences.key", settings);
    ASSERT_TRUE(key.has_value());
    // Two hex digits make one byte, so 64 times the letter a gives 32 bytes of 0xaa.
    EXPECT_EQ((*key)[0], 0xaa);
    EXPECT_FALSE(fs::exists(dir_ / "preferences.key"));

    // 63 digits do not fill 32 bytes, and z is not a hex digit. A bad setting yields no key at
    // all, with no fallback to a key file.
    for (const std::string& bad : {std::string(63, 'a'), std::string(64, 'z'), std::string()}) {
        settings.set("preferencesKey", bad);
        EXPECT_FALSE(loadPreferenceKey(dir_ / "preferences.key", settings).has_value()) << bad;
    }
}

TEST_F(FilePreferencesTest, ADamagedKeyFileIsKeptAsideAndReplaced) {
    Settings settings;
    FilePreferences::openInDataFolder(dir_, settings)->setInt("coins", 5);
    const std::string sealed = readAll(dir_ / "preferences.dat");
    writeAll(dir_ / "preferences.key", "short");
    log::clearJournal();

    auto prefs = FilePreferences::openInDataFolder(dir_, settings);
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->wasReset());
    EXPECT_EQ(fs::file_size(dir_ / "preferences.key"), 32u);
    EXPECT_TRUE(log::journalContains("is damaged; kept as"));
    auto kept = aside(dir_);
    // The damaged key is kept under the same kind of name as the data files, so aside finds it
    // too. One write was made before, so the test looks for contents and does not count files.
    EXPECT_NE(std::find(kept.begin(), kept.end(), "short"), kept.end()) << "never overwritten";
    EXPECT_NE(std::find(kept.begin(), kept.end(), sealed), kept.end());
}

} // namespace
} // namespace tavrin
