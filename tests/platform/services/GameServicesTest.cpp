// Desktop game services over real folders: sign-in, achievements, and cloud
// saves with conflict resolution and folder faults.
#include "platform/services/GameServices.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tavrin {
namespace {
namespace fs = std::filesystem;

// Runs the desktop game services over real folders, with several instances acting as installations
// that share one cloud folder. Callbacks run inside poll(), so the fixture's open, write and read
// helpers issue a request, poll, and return what the callback reported as an Outcome. A saved game
// is opened first, and the handle it yields is passed on to a write or read. Clocks are plain
// integers set by the tests, which makes it predictable which version wins. The last test uses the
// in-memory services to check that a set failure reaches the callbacks.
struct Outcome {
    int calls = 0;
    bool ok = false;
    std::string error;
    SavedGame game;
    std::optional<Blob> data;
};

class DesktopGameServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("tavrin-gs-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "cloud");
        log::setEcho(false);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Instances made with different device names share the cloud folder but have their own data
    // folders. Using the same name again acts as a restart of that installation.
    DesktopGameServices make(const std::string& device, std::int64_t* clock,
                             bool signedOut = false) {
        DesktopGameServices::Config c;
        c.userName = "Ada";
        c.startSignedOut = signedOut;
        c.dataDir = root_ / ("data-" + device);
        c.cloudDir = root_ / "cloud";
        c.deviceId = device;
        // The pointer is captured, not the number, so a test can move time while the services are
        // running. The clock variable must outlive the returned object.
        c.nowMs = [clock] { return *clock; };
        fs::create_directories(c.dataDir);
        return DesktopGameServices(c);
    }

    static Outcome open(GameServices& gs, const std::string& name) {
        Outcome o;
        // The callback holds a reference to the local outcome, so it has to run before this helper
        // returns; the poll below sees to that.
        gs.openSavedGame(name, [&](bool ok, const std::string& error, const SavedGame& game) {
            ++o.calls;
            o.ok = ok;
            o.error = error;
            o.game = game;
        });
        EXPECT_EQ(o.calls, 0) << "completions wait for poll()";
        gs.poll();
        return o;
    }
    static Outcome write(GameServices& gs, const SavedGame& game, const Blob& blob) {
        Outcome o;
        gs.writeSavedGame(game, blob, [&](bool ok, const std::string& error) {
            // Counting the calls lets a test tell a completion that ran once from one that never
            // ran or ran twice, which ok alone would not show.
            ++o.calls;
            o.ok = ok;
            o.error = error;
        });
        gs.poll();
        return o;
    }
    static Outcome read(GameServices& gs, const SavedGame& game) {
        Outcome o;
        gs.readSavedGame(game, [&](bool ok, const std::string& error,
                                   const std::optional<Blob>& data) {
            ++o.calls;
            o.ok = ok;
            o.error = error;
            o.data = data;
        });
        gs.poll();
        return o;
    }

    fs::path root_;
};

TEST_F(DesktopGameServicesTest, WrittenBlobReadsBackAfterANewOpen) {
    std::int64_t clock = 1000;
    auto gs = make("laptop", &clock);
    auto first = open(gs, "qalvo20save");
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_FALSE(first.game.exists);
    EXPECT_EQ(read(gs, first.game).data, std::nullopt) << "a new saved game holds no data";

    // The zero, the 255 and the newline make this binary data: a reader that stopped at a zero
    // byte or a line end would return less than was written.
    const Blob blob = {'{', 0, 255, '\n', 7, '}'};
    auto w = write(gs, first.game, blob);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.calls, 1);

    // The first handle was made before the write and says that the game does not exist; a new open
    // picks up the stored version.
    auto again = open(gs, "qalvo20save");
    ASSERT_TRUE(again.game.exists);
    auto r = read(gs, again.game);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.data, blob);

    std::vector<std::string> names;
    gs.fetchSavedGames([&](bool ok, const std::string&, const std::vector<std::string>& n) {
        EXPECT_TRUE(ok);
        names = n;
    });
    // The list is filled in during this call, so names is still empty before it.
    gs.poll();
    EXPECT_EQ(names, std::vector<std::string>{"qalvo20save"});
}

TEST_F(DesktopGameServicesTest, TheNewestVersionWinsAcrossInstallations) {
    std::int64_t phoneClock = 5000;
    std::int64_t laptopClock = 1000; // far behind
    auto phone = make("phone", &phoneClock);
    auto laptop = make("laptop", &laptopClock);

    // The handle comes from an open nested in the argument, so the open has finished, poll
    // included, before the write starts.
    ASSERT_TRUE(write(phone, open(phone, "qalvo20save").game, {1}).ok);
    // The laptop sees the phone's newer save...
    EXPECT_EQ(read(laptop, open(laptop, "qalvo20save").game).data, Blob{1});
    // ...and its own later write wins although its clock is behind.
    ASSERT_TRUE(write(laptop, open(laptop, "qalvo20save").game, {2}).ok);
    // The phone's save was made at 5000 and the laptop's clock reads 1000. For the phone to read 2
    // here, the laptop's write must rank after the version it had just opened, whatever its clock
    // says.
    EXPECT_EQ(read(phone, open(phone, "qalvo20save").game).data, Blob{2});

    // Versions written while apart: the later stamp wins on both sides.
    phoneClock = 9000;
    // Both clocks now lie beyond the earlier stamps, with the laptop 1000 behind the phone.
    laptopClock = 8000;
    ASSERT_TRUE(write(laptop, open(laptop, "apart").game, {'L'}).ok);
    ASSERT_TRUE(write(phone, open(phone, "apart").game, {'P'}).ok);
    // Replaces the laptop's version by hand: a header line with the stamp, then the data. 9500 is
    // later than the phone's clock of 9000, so L must beat the P written last. The temporary
    // stream closes at the end of the statement, before the reads.
    std::ofstream(root_ / "cloud" / "apart" / "laptop.save", std::ios::trunc)
        << "TVSAVE1 9500\nL";
    EXPECT_EQ(read(phone, open(phone, "apart").game).data, Blob{'L'});
    EXPECT_EQ(read(laptop, open(laptop, "apart").game).data, Blob{'L'});
}

TEST_F(DesktopGameServicesTest, FolderFaultsAreReportedThroughTheCallbacks) {
    std::int64_t clock = 1000;
    auto gs = make("laptop", &clock);
    // Taken while the folder is still intact, and used again below after the folder has gone, as a
    // running game would do.
    auto game = open(gs, "qalvo20save").game;

    // A folder standing where the version file must go: the write fails.
    fs::create_directories(root_ / "cloud" / "qalvo20save" / "laptop.save");
    auto blocked = write(gs, game, {1});
    // A failed write still completes, and does so exactly once.
    EXPECT_EQ(blocked.calls, 1);
    EXPECT_FALSE(blocked.ok);
    EXPECT_NE(blocked.error.find("cannot write"), std::string::npos) << blocked.error;

    fs::remove_all(root_ / "cloud");
    auto missing = open(gs, "qalvo20save");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cloud folder missing"), std::string::npos) << missing.error;
    // The old handle gives no way round the check: write and read fail as well, and do not bring
    // the folder back.
    EXPECT_FALSE(write(gs, game, {1}).ok);
    EXPECT_FALSE(read(gs, game).ok);

    // A plain file under the folder's name gets a message of its own, distinct from the one for a
    // missing folder.
    std::ofstream(root_ / "cloud") << "a file, not a folder";
    EXPECT_NE(open(gs, "qalvo20save").error.find("not a folder"), std::string::npos);
}

TEST_F(DesktopGameServicesTest, TheDefaultCloudFolderIsMadeAndAChosenOneIsNot) {
    // A new player's first start must not meet a missing-folder error; a folder
    // the player set in the settings is reported when it is missing.
    paths::setData(root_ / "home" / "tavrin");
    // The settings are shared by the whole process, so a cloudFolder left by other code would
    // replace the default being tested.
    Settings::global().clear();
    auto config = DesktopGameServices::configFromSettings(false);
    EXPECT_EQ(config.cloudDir, root_ / "home" / "tavrin" / "cloud");
    EXPECT_TRUE(fs::is_directory(config.cloudDir));
    DesktopGameServices fresh(config);
    EXPECT_TRUE(open(fresh, "qalvo20save").ok);
    // Leaves a real save in the first club's cloud; without it the empty list checked for the
    // second club would prove nothing.
    ASSERT_TRUE(write(fresh, open(fresh, "qalvo20save").game, {1, 2, 3}).ok);

    // Another club in a sibling data folder has a cloud of its own: no
    // restore of the first club is offered to it.
    paths::setData(root_ / "home" / "other");
    auto sibling = DesktopGameServices::configFromSettings(false);
    EXPECT_EQ(sibling.cloudDir, root_ / "home" / "other" / "cloud");
    DesktopGameServices second(sibling);
    // The starting entry has to be replaced by the callback. If the callback never ran, the list
    // would not be empty and the check would fail.
    std::vector<std::string> names{"not fetched"};
    second.fetchSavedGames([&](bool, const std::string&, const std::vector<std::string>& n) { names = n; });
    second.poll();
    EXPECT_TRUE(names.empty()) << "the first club's save is not offered";

    Settings::global().set("cloudFolder", (root_ / "unmounted").string());
    config = DesktopGameServices::configFromSettings(false);
    // Checked before any services are built, so it covers the reading of the settings alone.
    EXPECT_FALSE(fs::exists(root_ / "unmounted"));
    DesktopGameServices chosen(config);
    auto missing = open(chosen, "qalvo20save");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cloud folder missing"), std::string::npos) << missing.error;
    // Leaves no cloudFolder value behind for tests that run later in the same process.
    Settings::global().clear();
}

TEST_F(DesktopGameServicesTest, NamesThatLeaveTheCloudFolderAreRefused) {
    std::int64_t clock = 1000;
    auto gs = make("laptop", &clock);
    for (const char* name : {"../escape", "..", "a/b", "", "nul\x01"}) {
        auto o = open(gs, name);
        EXPECT_FALSE(o.ok) << name;
        // The write uses whatever handle the refused open passed back, so a caller that overlooks
        // the failure is still stopped.
        EXPECT_FALSE(write(gs, o.game, {1}).ok) << name;
    }
    // From the cloud folder, ../escape would land here, directly under the test's root.
    EXPECT_FALSE(fs::exists(root_ / "escape"));
}

TEST_F(DesktopGameServicesTest, SignedOutRefusesUntilSignInSucceeds) {
    std::int64_t clock = 1000;
    auto gs = make("laptop", &clock, /*signedOut=*/true);
    EXPECT_FALSE(gs.signedIn());
    EXPECT_EQ(gs.userName(), "");
    EXPECT_FALSE(open(gs, "qalvo20save").ok);
    // There is no callback to report a refusal, so the query on the next line is what shows that
    // nothing was unlocked.
    gs.unlockAchievement("Create Squad");
    EXPECT_FALSE(gs.achievementUnlocked("Create Squad"));

    bool signedIn = false;
    gs.signIn([&](bool ok, const std::string&) { signedIn = ok; });
    // The request alone changes nothing; the state switches when poll() completes the sign-in.
    EXPECT_FALSE(gs.signedIn());
    gs.poll();
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(gs.userName(), "Ada");
    EXPECT_TRUE(open(gs, "qalvo20save").ok);
}

// A desktop has no game-services account: without a configured name the
// player has none (the game then names them by their club), never the
// computer's login name.
TEST_F(DesktopGameServicesTest, NoPlayerNameUnlessTheSettingsGiveOne) {
    DesktopGameServices::Config c;
    c.dataDir = root_ / "data";
    c.cloudDir = root_ / "cloud";
    fs::create_directories(c.dataDir);
    DesktopGameServices unnamed(c);
    // startSignedOut is left at its default here, so an empty name does not mean signed out.
    EXPECT_TRUE(unnamed.signedIn());
    EXPECT_EQ(unnamed.userName(), "");
    c.userName = "Ada";
    DesktopGameServices named(c);
    EXPECT_EQ(named.userName(), "Ada");
}

TEST_F(DesktopGameServicesTest, AchievementsAreKeptInTheDataFolder) {
    std::int64_t clock = 1000;
    {
        auto gs = make("laptop", &clock);
        gs.unlockAchievement("1 Regular Pack");
        gs.unlockAchievement("Solve SBC");
        // Unlocking twice is allowed and leaves the achievement unlocked. No poll() is made in
        // this block, so keeping achievements must not depend on one.
        gs.unlockAchievement("Solve SBC");
    }
    auto gs = make("laptop", &clock);
    EXPECT_TRUE(gs.achievementUnlocked("1 Regular Pack"));
    EXPECT_TRUE(gs.achievementUnlocked("Solve SBC"));
    // One that was never unlocked guards against a lookup that says yes to everything.
    EXPECT_FALSE(gs.achievementUnlocked("10 Regular Packs"));
}

TEST(MemoryGameServices, AFailureSwitchReachesEveryCallback) {
    MemoryGameServices gs("tester");
    gs.setFailure("offline");
    int failures = 0;
    // Adds one only when the call failed with exactly the text that was set, so a failure for
    // another reason is not counted.
    auto count = [&](bool ok, const std::string& error) { failures += !ok && error == "offline"; };
    gs.openSavedGame("s", [&](bool ok, const std::string& e, const SavedGame&) { count(ok, e); });
    // Built by hand because the failing open provides no usable handle.
    SavedGame game;
    game.name = "s";
    gs.writeSavedGame(game, {1}, count);
    gs.readSavedGame(game, [&](bool ok, const std::string& e, const std::optional<Blob>&) {
        count(ok, e);
    });
    gs.poll();
    // One each for open, write and read; a lost callback would leave the count short.
    EXPECT_EQ(failures, 3);
    // The write must fail before it stores anything, not merely report failure afterwards.
    EXPECT_TRUE(gs.saves().empty());
}

} // namespace
} // namespace tavrin
