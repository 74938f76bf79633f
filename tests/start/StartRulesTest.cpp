// Version file and download decision, club names, checked database
// replacement and the cloud save blob.
#include "data/Schema.h"
#include "../support/TempFolder.h"
#include "data/fixture/DataFixture.h"
#include "data/CheckedFiles.h"
#include "start/CloudSave.h"
#include "start/StartupRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;
using namespace tavrin;

// Checks the start-up decisions on plain values, then database replacement on real files, then the
// cloud blob as bytes. The CheckedFiles fixture writes a catalogue into a good folder and copies
// info20.db into a data folder, so tests overwrite the copy while good stays the source. The file
// checks report a problem as text and success as an empty string, while the parsers return a value
// that tests false when the input is refused.
TEST(StartupRules, VersionFile) {
    auto f = start::parseVersionFile("45:40\n");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->onlineVersion, 45);
    EXPECT_EQ(f->lowestAppVersion, 40);
    // A further field after the second number is tolerated.
    EXPECT_TRUE(start::parseVersionFile("45:40:extra"));
    EXPECT_TRUE(start::parseVersionFile("999999:0"));
    // 1000000 is refused in either place, but zero only in the first: "0:0" fails although
    // "999999:0" passes.
    for (const char* bad : {"", "45", "45:", ":40", "a:40", "45:-1", "45:4x", "99999999999:1",
                            "2147483647:0", "1000000:40", "0:0", "45:1000000"})
        EXPECT_FALSE(start::parseVersionFile(bad)) << bad;
}

TEST(StartupRules, DownloadDecision) {
    struct Case {
        int stored, app;
        bool wanted;
    } cases[] = {{44, 44, true}, {0, 40, true}, {44, 39, false}, {45, 44, false}, {44, 45, false}};
    start::VersionFile file{45, 40};
    // An update needs a stored version below 45 and an app version from 40 to 44: app 39 is too
    // old, and app 45 already matches the online version.
    for (const auto& c : cases)
        EXPECT_EQ(start::updateWanted(c.stored, c.app, file), c.wanted) << c.stored << "/" << c.app;
}

TEST(StartupRules, ClubNames) {
    EXPECT_FALSE(start::clubNameAcceptable(""));
    EXPECT_FALSE(start::clubNameAcceptable("   "));
    EXPECT_TRUE(start::clubNameAcceptable(" Owls "));
}

class CheckedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        data::fixture::Catalogue::standard().write(dir / "good");
        fs::create_directories(dir / "data");
        fs::copy_file(dir / "good" / "info20.db", dir / "data" / "info20.db");
    }
    static std::vector<std::uint8_t> bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    test::TempFolder folder{"tavrin-checked-"};
    // Must stay declared after folder, since members are initialised in that order and this reads
    // its path.
    fs::path dir = folder.path();
};

TEST_F(CheckedFiles, BadDownloadsKeepTheOldFile) {
    auto good = bytes(dir / "good" / "info20.db");
    auto before = bytes(dir / "data" / "info20.db");
    // Half a file still begins with the SQLite header, so a look at the first bytes alone would
    // not refuse it.
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::string text = "<html>not found</html>";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> body;
        std::string_view file;
    } cases[] = {
        {"truncated", truncated, data::infoDb},
        {"not sqlite", {text.begin(), text.end()}, data::infoDb},
        {"empty", {}, data::infoDb},
        {"wrong tables", bytes(dir / "good" / "saved20.db"), data::infoDb},
    };
    for (const auto& c : cases) {
        EXPECT_NE(data::replaceDatabaseFile(dir / "data" / "info20.db", c.file, c.body), "")
            << c.what;
        EXPECT_EQ(bytes(dir / "data" / "info20.db"), before) << c.what;
    }
    // Nothing is left behind beside the target.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir / "data"))
        (void)e, ++files;
    // Only info20.db from SetUp may remain; a leftover temporary or backup file would raise the
    // count.
    EXPECT_EQ(files, 1);
}

TEST_F(CheckedFiles, GoodFilesReplaceAndRestoreKeepsABackup) {
    EXPECT_EQ(data::checkDatabaseFile(dir / "good" / "players20.db", data::playersDb), "");
    EXPECT_NE(data::checkDatabaseFile(dir / "good" / "info20.db", data::playersDb), "");
    fs::copy_file(dir / "good" / "saved20.db", dir / "data" / "saved20.db");
    auto old = bytes(dir / "data" / "saved20.db");
    auto fresh = old;
    EXPECT_EQ(data::replaceDatabaseFile(dir / "data" / "saved20.db", data::savedDb, fresh,
                                         {.keepBackup = true}),
              "");
    EXPECT_EQ(bytes(dir / "data" / "saved20.db.bak"), old);
}

TEST(CloudSave, RoundTripAndBadBlobs) {
    start::CloudSaveData d{12345, {0, 1, 254, 255}};
    auto blob = start::encodeCloudSave(d);
    std::string text(blob.begin(), blob.end());
    // The exact text pins the key order, the lack of spaces and bytes written as decimal numbers.
    EXPECT_EQ(text, R"({"coins":12345,"database":[0,1,254,255]})");
    auto back = start::decodeCloudSave(blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->coins, 12345);
    EXPECT_EQ(back->database, d.database);
    // Coins must be a number rather than quoted text, the database must be present and not empty,
    // and 256 is one past the largest byte.
    for (std::string bad :
         {"", "not json", "[]", R"({"coins":1})", R"({"coins":"1","database":[1]})",
          R"({"coins":1,"database":[256]})", R"({"coins":1,"database":[]})"})
        EXPECT_FALSE(start::decodeCloudSave({bad.begin(), bad.end()})) << bad;
}
