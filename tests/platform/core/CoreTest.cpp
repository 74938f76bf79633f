// Calendar dates, seeded random integers, the log and journal, settings
// with defaults and atomic file writes.
#include "platform/core/Clock.h"
#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/core/FolderLock.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/core/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace tavrin;

TEST(Calendar, DatesTable) {
    struct Case {
        const char* iso;
        int dayOfYear;
        int weekday; // Sunday = 1
        const char* name;
    };
    // The rows sit around the leap rules. 1 March is day 31 + 28 + 1 = 60 in 2026 and in 1900, a
    // century not divisible by 400, but day 61 in 2000, which is. 1900 also lies before the epoch,
    // so its day count is negative.
    const Case cases[] = {
        {"1970-01-01", 1, 5, "Thursday"},  {"2024-02-29", 60, 5, "Thursday"}, {"2024-12-31", 366, 3, "Tuesday"},
        {"2025-12-31", 365, 4, "Wednesday"}, {"2026-03-01", 60, 1, "Sunday"},  {"2000-03-01", 61, 4, "Wednesday"},
        {"1900-03-01", 60, 5, "Thursday"}, {"2026-12-26", 360, 7, "Saturday"},
    };
    for (const auto& c : cases) {
        auto d = Date::parse(c.iso);
        ASSERT_TRUE(d) << c.iso;
        EXPECT_EQ(d->dayOfYear(), c.dayOfYear) << c.iso;
        EXPECT_EQ(d->weekday(), c.weekday) << c.iso;
        EXPECT_EQ(d->weekdayName(), c.name) << c.iso;
        EXPECT_EQ(d->iso(), c.iso);
        // The round trip through the day count ties the two conversions together, for negative
        // counts too.
        EXPECT_EQ(Date::fromDaysSinceEpoch(d->daysSinceEpoch()), *d) << c.iso;
    }
    EXPECT_EQ(Date::parse("2024-02-28")->plusDays(1).iso(), "2024-02-29");
    EXPECT_EQ(Date::parse("2023-02-28")->plusDays(1).iso(), "2023-03-01");
    EXPECT_EQ(Date::parse("2026-01-01")->plusDays(-1).iso(), "2025-12-31");
}

TEST(Calendar, ParseRejectsAnythingButYYYYMMDD) {
    // Besides impossible dates, the list has strings of the right length that a number parser
    // skipping blanks or taking signs would let through, such as " 202-01-01" and "2026-01-+1".
    for (const char* bad : {"", "2026-02-30", "2023-02-29", "1900-02-29", "2026-13-01", "2026-00-10", "2026-01-00",
                            "2026-1-01", "26-01-01", "2026/01/01", " 202-01-01", "+202-01-01", "2026-01-+1",
                            "2026-+1-01", "2026-01-01x", "2026-01-1 ", "abcd-ef-gh"})
        EXPECT_FALSE(Date::parse(bad)) << "'" << bad << "'";
}

TEST(Calendar, TodayOverride) {
    calendar::setToday(Date::parse("2026-03-01"));
    EXPECT_EQ(calendar::today().iso(), "2026-03-01");
    // Clearing the override brings the real clock back; otherwise the fixed day would stay in
    // force for later tests in this process. A year of 1970 would mean an unset clock.
    calendar::setToday(std::nullopt);
    EXPECT_NE(calendar::today().year, 1970);
}

// Equal seeds must give equal sequences. The upper bound is exclusive, so range(-2, 3) can yield
// -2, -1, 0, 1 and 2: five values, all but certain to turn up in 2000 draws. An empty or reversed
// range returns its lower bound.
TEST(RandomTest, SeedReplaysAndRangesHoldTheirBounds) {
    Random a(42), b(42), c(43);
    std::vector<int> xa, xb, xc;
    for (int i = 0; i < 50; ++i) {
        xa.push_back(a.range(0, 1000));
        xb.push_back(b.range(0, 1000));
        xc.push_back(c.range(0, 1000));
    }
    EXPECT_EQ(xa, xb);
    EXPECT_NE(xa, xc);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = a.range(-2, 3);
        EXPECT_GE(v, -2);
        EXPECT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(a.range(7, 7), 7); // empty range
    EXPECT_EQ(a.range(7, 3), 7);
}

TEST(LogAndJournal, LinesListenersAndEntries) {
    log::setEcho(false);
    log::clearJournal();
    std::vector<std::string> heard;
    int id = log::addListener([&](const std::string& l) { heard.push_back(l); });
    log::error("CardNotFound");
    log::line("pack 12 slot 3");
    log::removeListener(id);
    // Logged after the listener has gone: it is not heard, yet it still counts as the third
    // journal line.
    log::warning("late");
    EXPECT_EQ(heard, (std::vector<std::string>{"ERROR:CardNotFound", "pack 12 slot 3"}));
    EXPECT_EQ(log::journal().size(), 3u);
    EXPECT_TRUE(log::journalContains("ERROR:CardNotFound"));
    EXPECT_FALSE(log::journalContains("ERROR:NationNotFound"));
    log::setEcho(true);

    journal::clear();
    std::vector<std::string> seen;
    int j = journal::addListener([&](const journal::Entry& e) {
        seen.push_back(e.kind + ":" + e.text);
        // The nested record calls this same listener again. It ends there because the new entry is
        // a "sound", and since the push comes first, the scene is seen before its whoosh.
        if (e.kind == "scene") journal::record("sound", "whoosh"); // a listener may record
    });
    journal::record("alert", "Alert | not enough coins");
    journal::record("scene", "PackOpening");
    journal::removeListener(j);
    journal::record("sound", "click");
    EXPECT_EQ(seen, (std::vector<std::string>{"alert:Alert | not enough coins", "scene:PackOpening", "sound:whoosh"}));
    EXPECT_EQ(journal::texts("sound"), (std::vector<std::string>{"whoosh", "click"}));
    // Alert, scene, whoosh and click: the nested entry is stored like the others, and so is the
    // one made after the listener left.
    EXPECT_EQ(journal::entries().size(), 4u);
}

namespace {

// The process id keeps parallel test processes apart. Within one process the path is the same each
// time, so the folder is wiped first in case an earlier test stopped before its own cleanup. A
// second call in one test would delete the first call's files.
std::filesystem::path tempDir() {
    auto dir = std::filesystem::temp_directory_path() / ("tavrin-core-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

TEST(SettingsTest, DefaultsForMissingKeysFilesAndTypes) {
    auto dir = tempDir();
    Settings s;
    EXPECT_TRUE(s.load(dir / "none.json")); // a missing file is all defaults
    EXPECT_EQ(s.getString("updateServer", "http://127.0.0.1:8610"), "http://127.0.0.1:8610");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // load reads it.
    std::ofstream(dir / "settings.json") << R"({"updateServer": "http://example.test", "port": 90, "ads": true})";
    ASSERT_TRUE(s.load(dir / "settings.json"));
    EXPECT_EQ(s.getString("updateServer", "x"), "http://example.test");
    EXPECT_EQ(s.getInt("port", 1), 90);
    EXPECT_EQ(s.getInt("updateServer", 5), 5); // wrong type: the default
    EXPECT_TRUE(s.getBool("ads", false));
    // Unusable files are reported and leave every value at its default,
    // whatever an earlier file set.
    std::ofstream(dir / "bad.json") << "[1, 2";
    std::filesystem::create_directories(dir / "folder.json");
    std::ofstream(dir / "list.json") << "[1, 2]";
    // Three ways to be unusable: broken JSON, a folder, and valid JSON whose top level is not an
    // object. The good file is loaded again each round so that there are values to lose, and the
    // journal is cleared after it so the message can only come from the bad one.
    for (const char* unusable : {"bad.json", "folder.json", "list.json"}) {
        ASSERT_TRUE(s.load(dir / "settings.json"));
        log::clearJournal();
        EXPECT_FALSE(s.load(dir / unusable)) << unusable;
        EXPECT_EQ(s.getString("updateServer", "default"), "default") << unusable;
        EXPECT_TRUE(log::journalContains("using the defaults")) << unusable;
    }
    std::filesystem::remove_all(dir);
}

TEST(PathsTest, LeftOverTemporariesAreRemovedAndNothingElse) {
    auto dir = tempDir();
    // What marks a leftover is the ending: ".tmp" with digits, ".prev.tmp", or ".download-" with
    // digits.
    const std::vector<std::string> leftovers = {"saved20.db.tmp123456", "preferences.dat.prev.tmp",
                                                "info20.db.download-77"};
    // Near misses that must stay. "notes.tmp" has no digits, "x.tmpabc" has letters instead, and
    // ".tmp12" has no file name before the ending. SQLite needs "saved20.db-journal" to roll back
    // an interrupted transaction, so deleting it could corrupt the save.
    const std::vector<std::string> kept = {"saved20.db", "saved20.db-journal", "notes.tmp",
                                           "preferences.dat.prev", "x.tmpabc", ".tmp12"};
    for (const auto& n : leftovers) std::ofstream(dir / n) << "t";
    for (const auto& n : kept) std::ofstream(dir / n) << "k";
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "a.tmp1") << "deeper: not ours to judge";
    auto removed = paths::removeLeftoverTemporaries(dir);
    // Directory iteration has no fixed order, so both lists are sorted before they are compared.
    std::sort(removed.begin(), removed.end());
    auto want = leftovers;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(removed, want);
    for (const auto& n : kept) EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
    EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "a.tmp1"));
    std::filesystem::remove_all(dir);
}

TEST(FolderLockTest, OneHolderAtATime) {
    auto dir = tempDir();
    std::string problem;
    bool elsewhere = false;
    auto first = FolderLock::acquire(dir, problem, elsewhere);
    ASSERT_NE(first, nullptr) << problem;
    // The second attempt fails even within the same process. The elsewhere flag tells "someone
    // holds it" from other reasons for a null result.
    EXPECT_EQ(FolderLock::acquire(dir, problem, elsewhere), nullptr);
    EXPECT_TRUE(elsewhere);
    // Destroying the holder is what releases the lock; no separate unlock call is made.
    first.reset();
    EXPECT_NE(FolderLock::acquire(dir, problem, elsewhere), nullptr) << "released with its holder";
    std::filesystem::remove_all(dir);
}

TEST(PathsTest, AtomicWritesReplaceWholeFiles) {
    auto dir = tempDir();
    auto file = dir / "saved20.db";
    // The second content is shorter on purpose: overwriting in place without truncating would
    // leave 997 of the old letters behind "bbb".
    std::string a(1000, 'a'), b = "bbb", out;
    ASSERT_TRUE(paths::writeFileAtomic(file, a.data(), a.size()));
    ASSERT_TRUE(paths::writeFileAtomic(file, b.data(), b.size()));
    ASSERT_TRUE(paths::readFile(file, out));
    EXPECT_EQ(out, "bbb");
    // A target that cannot be replaced (a folder with a file in it): false,
    // the folder untouched and no temporary file left behind.
    std::filesystem::create_directories(dir / "busy");
    std::ofstream(dir / "busy" / "keep") << "k";
    EXPECT_FALSE(paths::writeFileAtomic(dir / "busy", b.data(), b.size()));
    EXPECT_TRUE(std::filesystem::exists(dir / "busy" / "keep"));
    EXPECT_FALSE(paths::readFile(dir / "missing" / "x", out));
    int files = 0;
    // Counts the top level only, so "keep" inside busy is not included and a stray temporary would
    // make it three.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2); // saved20.db and busy
    std::filesystem::remove_all(dir);
}

// The packaged folder beside the build folder's game, beside the tests' parent
// folder, or in the install prefix, in that order.
TEST(PathsTest, PackagedFolderIsFoundBesideTheGameOrInThePrefix) {
    namespace fs = std::filesystem;
    auto dir = tempDir();
    const fs::path exe = dir / "usr" / "games";
    fs::create_directories(exe);
    // The folders are created from the lowest priority to the highest, so each later check shows
    // the new one winning over those already there.
    EXPECT_EQ(paths::packagedNear(exe), exe / "assets") << "none: the build folder's path is named";
    const fs::path installed = dir / "usr" / "share" / "games" / "tavrin" / "assets";
    fs::create_directories(installed);
    EXPECT_EQ(paths::packagedNear(exe), installed);
    fs::create_directories(dir / "usr" / "assets");
    EXPECT_EQ(paths::packagedNear(exe), dir / "usr" / "assets");
    fs::create_directories(exe / "assets");
    EXPECT_EQ(paths::packagedNear(exe), exe / "assets");
    fs::remove_all(dir);
}

TEST(PathsTest, XdgFoldersFollowTheVariableThenHome) {
    namespace fs = std::filesystem;
    // An empty variable counts as unset, and so does an empty home. The ".local/state" part is
    // added only under home, while the fallback is returned as it stands, without "tavrin".
    struct Case {
        const char* variable;
        const char* home;
        fs::path want;
    } cases[] = {
        {"/x/state", "/home/p", "/x/state/tavrin"},
        {"", "/home/p", "/home/p/.local/state/tavrin"},
        {nullptr, "/home/p", "/home/p/.local/state/tavrin"},
        {nullptr, nullptr, "/run/fallback"},
        {nullptr, "", "/run/fallback"},
    };
    for (const auto& c : cases) {
        // The values are passed in as arguments, so the test leaves the process environment alone.
        // The message swaps null for "(unset)" because streaming a null char pointer is undefined.
        EXPECT_EQ(paths::xdgFolder(c.variable, c.home, fs::path(".local") / "state", "/run/fallback"), c.want)
            << (c.variable ? c.variable : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}
