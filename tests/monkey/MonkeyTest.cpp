// Random play over the real scenes: from each starting scene, a seeded
// "monkey" taps random visible, enabled buttons (through the driver's hit
// testing, so a view under an overlay is never tapped), presses back, drags
// lists, types ordinary and hostile text into fields and lets time pass. Any
// scene it reaches is played too. After every step and at the end of a run
// the game must still be sound: no exception, no ERROR log line, coins never
// below zero, every scene load a registered scene, nothing to tap or read
// under the advert banner, and the club database opening and passing its
// integrity check.
#include "app/GameSetup.h"
#include "../support/TempFolder.h"
#include "data/ClubLedger.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "online/PlayerNetworkingTrading.h"
#include "packs/PackConsume.h"
#include "platform/core/Journal.h"
#include "platform/core/Clock.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/headless/LayoutCheck.h"
#include "platform/layout/Engine.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Browser.h"
#include "platform/services/Preferences.h"
#include "platform/view/Controls.h"
#include "platform/view/ScrollView.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tavrin;

namespace {

// Texts a player (or a careless paste) may put into any field.
const std::vector<std::string>& fieldTexts() {
    static const std::vector<std::string> texts = {
        "Night Owls",
        "",
        "   ",
        "O'Brien's \"Best\" XI",
        "'; DROP TABLE savedPacks; --",
        "%s %d \\ / .. ../../x",
        std::string(300, 'W'),
        "Zoë Ünal 名前",
        "12345",
        "-7",
    };
    return texts;
}

// Error lines that report a refusal the player is also told about, not a
// fault: restoring a cloud save when none was ever written.
bool expectedError(const std::string& line) {
    return line == "ERROR:cloud restore refused: not a saved game";
}

struct Candidate {
    std::string path; // "#i/#j/..." from the scene root
    enum Kind { Tap, Drag, Type } kind;
};

// Index paths survive duplicate names, which a name path would not.
void collect(View& v, const std::string& path, std::vector<Candidate>& out) {
    if (v.destroyed() || !v.activeSelf())
        return;
    if (!path.empty()) {
        if (auto* b = v.component<Button>(); b && b->interactableInHierarchy())
            out.push_back({path, Candidate::Tap});
        if (auto* t = v.component<Toggle>(); t && t->interactableInHierarchy())
            out.push_back({path, Candidate::Tap});
        if (auto* in = v.component<TextInput>(); in && in->interactableInHierarchy())
            out.push_back({path, Candidate::Type});
        if (v.component<ScrollView>())
            out.push_back({path, Candidate::Drag});
    }
    for (int i = 0; i < v.childCount(); ++i)
        collect(*v.child(i), path.empty() ? "#" + std::to_string(i) : path + "/#" + std::to_string(i),
                out);
}

class Monkey : public ::testing::Test {
protected:
    void SetUp() override {
        app::registerControllers();
        Settings::global().set("networkUnreachable", true);
        Settings::global().set("updateServer", "http://127.0.0.1:9"); // nothing listens
        Settings::global().set("imageServer", "http://127.0.0.1:9");
        Audio::install(std::make_shared<SilentAudio>());
        Browser::install(std::make_shared<RecordingBrowser>());
    }
    void TearDown() override {
        driver.reset();
        Browser::install(nullptr);
        Audio::install(nullptr);
        Settings::global().clear();
    }

    // One run of `steps` random steps from `startScene`; returns the trace of
    // steps so a failure says how it was reached.
    void play(const std::string& startScene, std::uint64_t seed, int steps) {
        // A club of its own for each run (the longer hunt plays one seed
        // on every scene).
        const fs::path club = dir / ("run-" + startScene + "-" + std::to_string(seed));
        fs::create_directories(club);
        DriverOptions o;
        o.dataDir = club;
        o.seed = seed;
        o.today = Date::parse("2026-12-22");
        driver = std::make_unique<Driver>(o);
        Driver& d = *driver;
        if (startScene != "StartScene") {
            // The other screens expect a started game: the databases
            // installed, a club name chosen, some coins.
            auto r = data::installPackagedDatabases(paths::packaged(), club, Preferences::global(),
                                                    data::applicationVersion());
            ASSERT_TRUE(r.failed.empty());
            data::prefs::clubName.set("Monkey FC");
            data::fixture::setClubBalance(club, 50000);
            data::prefs::clickedPack.set("1");
            data::prefs::choosenSbc.set("101");
            startedClub(club);
            if (startScene == "PackOpenAll") {
                // Packs waiting to be opened at once.
                data::dbAccess db(club);
                db.OpenDB("saved20.db");
                db.insertOrUpdateMyPack("8", 3);
                db.insertOrUpdateMyPack("9", 2);
                db.CloseDB();
            }
        }
        std::mt19937_64 rng(seed);
        std::ostringstream trace;
        auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
        auto check = [&](const std::string& when) {
            for (const auto& e : journal::entries()) {
                if (e.kind == "log" && e.text.rfind("ERROR:", 0) == 0 && !expectedError(e.text))
                    FAIL() << when << ": " << e.text << "\n" << trace.str();
                if (e.kind == "scene" && !d.engine().scenes().isRegistered(e.text))
                    FAIL() << when << ": unregistered scene " << e.text << "\n" << trace.str();
            }
            // Whatever was tapped, the ledger still sums to the balance.
            if (fs::exists(club / "saved20.db")) {
                data::Connection saved(club / "saved20.db");
                ASSERT_TRUE(data::checkLedger(saved).ok()) << when << "\n" << trace.str();
            }
            auto underBanner = layoutcheck::underBanner(d.root(), layoutcheck::Which::Shown);
            ASSERT_TRUE(underBanner.empty()) << when << " [" << d.engine().scenes().currentName() << "]:\n"
                                             << layoutcheck::describe(underBanner) << trace.str();
        };

        try {
            d.scene(startScene);
            d.advance(1.0);
            // Offline the trade waits for nobody: play its offers as if the
            // other club had come (nothing arrives from it).
            if (startScene == "Trading")
                d.root().get("Trade").require<PlayerNetworkingTrading>().allPlayersConnected(2);
        } catch (const std::exception& e) {
            FAIL() << "loading " << startScene << ": " << e.what();
        }
        check("start");
        if (HasFatalFailure() || HasFailure())
            return;

        int tapped = 0;
        int away = 0;
        for (int step = 0; step < steps; ++step) {
            std::vector<Candidate> all;
            collect(d.root(), "", all);
            std::uniform_int_distribution<int> roll(0, 99);
            int r = roll(rng);
            std::string did;
            try {
                if (r < 5) {
                    did = "back";
                    d.back();
                    d.frame();
                } else if (r < 20) {
                    double s = std::uniform_real_distribution<double>(0.05, 2.5)(rng);
                    did = "wait " + std::to_string(s);
                    d.advance(s);
                } else {
                    std::vector<Candidate> want;
                    Candidate::Kind kind = r < 30 ? Candidate::Drag : r < 40 ? Candidate::Type : Candidate::Tap;
                    for (auto& c : all)
                        if (c.kind == kind && d.visible(c.path))
                            want.push_back(c);
                    if (want.empty()) {
                        did = "wait 0.2";
                        d.advance(0.2);
                    } else {
                        const Candidate& c = want[pick(want.size())];
                        std::string name = d.view(c.path).pathFrom(d.root());
                        try {
                            if (kind == Candidate::Tap) {
                                // A covered button refuses the tap before
                                // anything is pressed: try a few others.
                                for (int tries = 0;; ++tries) {
                                    const Candidate& t = want[pick(want.size())];
                                    did = "tap " + d.view(t.path).pathFrom(d.root());
                                    try {
                                        d.tap(t.path);
                                        // Now and then an impatient second
                                        // tap before anything settles.
                                        if (roll(rng) < 15 && d.exists(t.path)) {
                                            did += " x2";
                                            try {
                                                d.tap(t.path);
                                            } catch (const DriverError&) {
                                                did += " (second refused)";
                                            }
                                        }
                                        break;
                                    } catch (const DriverError&) {
                                        if (tries == 4)
                                            throw;
                                    }
                                }
                                ++tapped;
                            } else if (kind == Candidate::Type) {
                                const auto& t = fieldTexts()[pick(fieldTexts().size())];
                                did = "type " + name + " '" + t.substr(0, 40) + "'";
                                d.type(c.path, t);
                            } else {
                                float dx = std::uniform_real_distribution<float>(-900.f, 900.f)(rng);
                                float dy = std::uniform_real_distribution<float>(-900.f, 900.f)(rng);
                                did = "drag " + name + " " + std::to_string(dx) + " " + std::to_string(dy);
                                d.drag(c.path, dx, dy);
                            }
                        } catch (const DriverError&) {
                            // Covered, masked away or off the canvas: a
                            // player could not have touched it either.
                            did += " (not reachable)";
                        }
                        d.advance(0.1);
                    }
                }
            } catch (const std::exception& e) {
                FAIL() << "step " << step << " " << did << " [" << d.engine().scenes().currentName()
                       << "] threw: " << e.what() << "\n" << trace.str();
            }
            // Back in the starting scene now and then, so each run plays
            // mostly the screen it was meant for.
            if (d.engine().scenes().currentName() != startScene && ++away > 80) {
                away = 0;
                did += "; scene " + startScene;
                try {
                    d.scene(startScene);
                    d.advance(0.5);
                } catch (const std::exception& e) {
                    FAIL() << "reloading " << startScene << " threw: " << e.what() << "\n" << trace.str();
                }
            }
            trace << step << " [" << d.engine().scenes().currentName() << "] " << did << "\n";
            check("step " + std::to_string(step) + " " + did);
            if (HasFailure())
                return;
        }
        // No screen may hold the player: the back key alone leads home in a
        // few presses (it closes the top panel or close-up first, and a
        // question such as "leave without saving?" is answered to leave).
        try {
            for (int i = 0; i < 12 && d.engine().scenes().currentName() != "StartScene"; ++i) {
                if (d.exists("CanvasPanels/QuestionPanel") && d.visible("CanvasPanels/QuestionPanel/Go")) {
                    trace << "home: answer go [" << d.engine().scenes().currentName() << "]\n";
                    d.tap("CanvasPanels/QuestionPanel/Go");
                } else {
                    trace << "home: back [" << d.engine().scenes().currentName() << "]\n";
                    d.back();
                }
                d.advance(1.5);
            }
        } catch (const std::exception& e) {
            FAIL() << "going back home threw: " << e.what() << "\n" << trace.str();
        }
        EXPECT_EQ(d.engine().scenes().currentName(), "StartScene") << "stuck\n" << trace.str() << d.tree();
        check("going back home");
        if (const char* v = std::getenv("TAVRIN_MONKEY_TRACE"); v && *v)
            std::cout << trace.str();
        EXPECT_GT(tapped, 0) << "the monkey never reached a button\n" << trace.str();
        driver.reset();

        // The club must survive whatever was done to it.
        ASSERT_TRUE(fs::exists(club / "saved20.db"));
        data::dbAccess db(club);
        db.OpenDB("saved20.db");
        auto rows = db.query("PRAGMA integrity_check");
        db.CloseDB();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(data::text(rows[0], 0), "ok") << trace.str();
    }

    // A club that has played a little: a few cards (three of them twice),
    // owned packs and saved packs (names with quotes among them), so the
    // pack, saved-pack and market screens have something to show.
    static void startedClub(const fs::path& club) {
        data::dbAccess db(club);
        db.OpenDB("saved20.db");
        std::vector<std::string> keys;
        // Eleven cards, so the squad below is one the club can field.
        for (int id = 1; id <= 11; ++id) {
            std::string key = std::to_string(id) + ":gr";
            db.OpenDB("players20.db");
            std::optional<data::PlayerRecord> card = db.selectSinglePlayer(key);
            db.OpenDB("saved20.db");
            ASSERT_TRUE(card) << key;
            db.InsertIntoPlayerSave(*card);
            // A few spare copies for the market's sell page.
            if (id <= 3)
                db.InsertIntoPlayerSave(*card);
            if (id <= 8)
                keys.push_back(key);
        }
        for (const char* pack : {"1", "2", "3", "70"})
            db.query("INSERT INTO savedMyPacks (ID, COUNT) VALUES (?, ?)",
                     {data::SqlValue(std::stoll(pack)), data::SqlValue(std::int64_t{3})});
        const char* names[] = {"First", "O'Brien's \"Best\"", "   x", "12 of 12"};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(db.InsertIntoPackSave(names[i], std::vector<std::string>(keys.begin() + i, keys.begin() + std::min(8, 2 * i + 3)),
                                            std::to_string(1000 * (i + 1)), i % 2 ? "3" : "1"),
                      1);
        // A few packs in the pack history, opened with the cards above.
        db.CloseDB();
        for (int i = 0; i < 3; ++i) {
            std::vector<data::PlayerRecord> cards;
            db.OpenDB("players20.db");
            for (int k = 0; k < 6; ++k)
                cards.push_back(db.selectSinglePlayer(keys[static_cast<std::size_t>((i + k) % 8)]).value());
            db.CloseDB();
            packs::OpeningNote note;
            note.odds = "0:0:0";
            ASSERT_TRUE(packs::consumePackAndAddCards(db, "3", true, cards, 0, note).ok);
        }
        db.OpenDB("saved20.db");
        // A full squad and an opponent handed over, for the match.
        std::vector<std::string> eleven;
        for (int id = 1; id <= 11; ++id) eleven.push_back(std::to_string(id) + ":gr");
        ASSERT_EQ(db.InsertIntoSquadSave("Monkey XI", "4-4-2", eleven, "80", "95"), 1);
        // A half-built squad with a quoted name for the saved squads screen.
        std::vector<std::string> half(eleven.begin(), eleven.begin() + 5);
        ASSERT_EQ(db.InsertIntoSquadSave("O'Brien's \"Half\"", "4-3-3", half, "40", "20"), 1);
        db.OpenDB("info20.db");
        data::SquadList opponents = db.selectAllPresavedSquads();
        db.CloseDB();
        ASSERT_FALSE(opponents.empty());
        data::prefs::yourSquad.set("Monkey XI");
        data::prefs::preloadSquad.set(opponents.front().name);
    }

    test::TempFolder folder{"tavrin-monkey-"};
    fs::path dir = folder.path();
    std::unique_ptr<Driver> driver;
};

// Every scene the game registers, the same list the game's --list-scenes
// prints: a new screen joins the random play by being registered.
const std::vector<std::string>& registeredScenes() {
    static const std::vector<std::string> names = [] {
        ManualClock clock;
        Engine engine(clock);
        app::registerScenes(engine);
        return engine.scenes().names();
    }();
    return names;
}

struct Run {
    std::string scene;
    std::uint64_t seed;
};

void PrintTo(const Run& run, std::ostream* out) { *out << run.scene << " seed " << run.seed; }

// Two seeded runs from every registered scene.
std::vector<Run> runs() {
    std::vector<Run> out;
    for (const auto& scene : registeredScenes())
        for (std::uint64_t seed : {1, 2})
            out.push_back({scene, seed});
    return out;
}

class MonkeyRuns : public Monkey, public ::testing::WithParamInterface<Run> {};

TEST_P(MonkeyRuns, PlaysWithoutFault) { play(GetParam().scene, GetParam().seed, 400); }

INSTANTIATE_TEST_SUITE_P(Scenes, MonkeyRuns, ::testing::ValuesIn(runs()), [](const auto& p) {
    return p.param.scene + "_" + std::to_string(p.param.seed);
});

// Longer hunts on demand: TAVRIN_MONKEY_SEEDS=N plays N more seeds from
// every scene (TAVRIN_MONKEY_SCENE narrows it to one, TAVRIN_MONKEY_FIRST
// sets the first seed, TAVRIN_MONKEY_STEPS the length of a run), stopping
// at the first fault. Off by default so the suite stays fast.
TEST_F(Monkey, MoreSeedsOnDemand) {
    const char* n = std::getenv("TAVRIN_MONKEY_SEEDS");
    if (!n || !*n)
        GTEST_SKIP() << "set TAVRIN_MONKEY_SEEDS to hunt longer";
    const char* only = std::getenv("TAVRIN_MONKEY_SCENE");
    int seeds = std::atoi(n);
    const char* length = std::getenv("TAVRIN_MONKEY_STEPS");
    int steps = length && *length ? std::atoi(length) : 400;
    for (const std::string& scene : registeredScenes()) {
        if (only && *only && only != scene)
            continue;
        const char* from = std::getenv("TAVRIN_MONKEY_FIRST"); // replays a reported seed
        int first = from && *from ? std::atoi(from) : 100;
        for (int seed = first; seed < first + seeds && !HasFailure(); ++seed) {
            SCOPED_TRACE(scene + " seed " + std::to_string(seed));
            play(scene, static_cast<std::uint64_t>(seed), steps);
            driver.reset();
        }
    }
}

} // namespace
