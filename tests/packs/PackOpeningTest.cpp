// The pack opening screen played through the headless driver on a small
// catalogue whose packs are built so the outcome is known: nation 14 holds
// nine rare golds with a star rated 86 (a plain reveal), nation 27 nine with
// a star rated 87 (a walkout) and no value, nation 52 six year cards.
#include "cards/CardsSetup.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "packload/PackloadSetup.h"
#include "packs/OpenAgain.h"
#include "packs/OddsReport.h"
#include "packs/PackConsume.h"
#include "packload/PackloadSetup.h" // the save dialog on the opening screen
#include "packs/PacksSetup.h"
#include "packs/packOpenerScript.h"
#include "platform/core/Log.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/services/Adverts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Preferences.h"
#include "platform/view/Controls.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "shell/ShellSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <random>

using namespace tavrin;
namespace fx = tavrin::data::fixture;

namespace {

data::Record packRow(std::string id, std::string image, int cards, std::string gq, int gr, std::string odds,
                     std::string nation) {
    return {id, image, std::to_string(cards), gq, std::to_string(gr), "1000", odds, nation, "", "", "-195", "#FFFFFF",
            ""};
}

fx::Catalogue catalogue() {
    fx::Catalogue c = fx::Catalogue::standard();
    c.qualities.push_back({std::string("ty"), std::string("Team of the Year"), std::string("9"), std::string("#0A1B45"),
                           std::string("#F5D77A"), std::string("#F5D77A")});
    // Year cards are the only group 0 quality here.
    for (auto& q : c.qualities)
        if (q[0] == "ic") q[2] = "-1";
    c.cards.clear();
    auto add = [&](std::string id, std::string q, std::string name, int rating, std::string nation, std::int64_t value,
                   std::string worth) {
        fx::Card k;
        k.id = id;
        k.quality = q;
        k.name = name;
        k.rating = rating;
        k.nation = nation;
        k.value = value;
        k.classworth = worth;
        c.cards.push_back(k);
    };
    for (int i = 1; i <= 8; ++i) {
        add(std::to_string(100 + i), "gr", "North " + std::to_string(i), 69 + i, "14", 100, "1");
        add(std::to_string(200 + i), "gr", "South " + std::to_string(i), 69 + i, "27", 0, "1");
    }
    add("150", "gr", "North Star", 86, "14", 500, "3");
    add("250", "gr", "South Star", 87, "27", 0, "3");
    for (int i = 1; i <= 6; ++i) add(std::to_string(i), "ty", "Year " + std::to_string(i), 90, "52", 1000, "9");
    c.packs = {
        packRow("1", "1", 6, "gr", 86, "0:0:0", "14"),   // the free regular pack: plain reveal
        packRow("70", "70", 6, "gr", 86, "0:0:0", "14"), // the daily free pack
        packRow("4", "4", 6, "gr", 86, "0:0:0", "14"),   // an owned pack
        packRow("5", "5", 6, "gr", 87, "0:0:0", "27"),   // walkout, no value
        packRow("6", "6", 6, "", 0, "400:400:400", "52"), // year cards
        packRow("8", "8", 12, "", 0, "0:0:0", "27"),     // nine names for twelve slots
        packRow("9", "999", 6, "gr", 86, "0:0:0", "14"), // no picture of its own
    };
    return c;
}

class PackOpening : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        dir_ = std::filesystem::temp_directory_path() / ("tavrin-packs-" + std::to_string(std::random_device{}()));
        catalogue().write(dir_);
        registerMediaControllers();
        shell::registerControllers();
        cards::registerControllers();
        packs::registerControllers();
        packload::registerControllers();
        Audio::install(audio_);
        DriverOptions o;
        o.dataDir = dir_;
        o.seed = 42;
        driver_ = std::make_unique<Driver>(o);
        driver_->engine().scenes().registerScene("PackSelection", [](View&) {});
        adverts_ = std::make_shared<HeadlessAdverts>();
        Adverts::install(adverts_);
        services_ = std::make_shared<MemoryGameServices>();
        GameServices::install(services_);
        data::dbAccess::forgetCatalogueCache();
    }
    void TearDown() override {
        driver_.reset();
        Audio::install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Writes "clickedPack" and loads the screen, as the store does.
    void open(const std::string& pack, int owned = 0) {
        if (owned > 0) {
            data::dbAccess db(dir_);
            db.OpenDB("saved20.db");
            db.insertOrUpdateMyPack(pack, owned);
            db.CloseDB();
        }
        data::prefs::clickedPack.set(pack);
        driver_->scene("PackOpening");
    }
    packOpenerScript& script() {
        return *dynamic_cast<packOpenerScript*>(findController(driver_->root(), "packOpenerScript"));
    }
    data::RecordList club() {
        data::dbAccess db(dir_);
        db.OpenDB("saved20.db");
        auto rows = db.query("SELECT NAME, COUNT FROM savedPlayers ORDER BY NAME");
        db.CloseDB();
        return rows;
    }
    // Packs in the pack history.
    std::int64_t historyRows() {
        data::dbAccess db(dir_);
        db.OpenDB("saved20.db");
        auto rows = db.query("SELECT count(*) FROM packHistory");
        db.CloseDB();
        return std::stoll(*rows[0][0]);
    }
    std::int64_t owned(const std::string& pack) {
        data::dbAccess db(dir_);
        db.OpenDB("saved20.db");
        auto rows = db.query("SELECT COUNT FROM savedMyPacks WHERE ID = ?", {std::string(pack)});
        db.CloseDB();
        return rows.empty() ? -1 : std::stoll(*rows[0][0]);
    }
    Button& bestCardButton() { return driver_->view("Stage/BestPlayerCard").require<Button>(); }
    bool played(const std::string& key) {
        const auto& p = audio_->played();
        return std::find(p.begin(), p.end(), "effect " + key) != p.end();
    }
    // Plays the whole opening: tap, reveal, best card, cards appearing.
    void openFully() {
        driver_->tap("Pack/FullPack");
        ASSERT_TRUE(driver_->advanceUntil([&] { return bestCardButton().interactable(); }, 8.0));
        driver_->tap("Stage/BestPlayerCard");
        driver_->advance(6.0);
    }

    std::filesystem::path dir_;
    std::shared_ptr<SilentAudio> audio_ = std::make_shared<SilentAudio>();
    std::shared_ptr<HeadlessAdverts> adverts_;
    std::shared_ptr<MemoryGameServices> services_;
    std::unique_ptr<Driver> driver_;
};

} // namespace

TEST_F(PackOpening, AnOwnedPackIsPaidAndItsCardsReachTheClubAtTheTapOnThePack) {
    open("4", 2);
    EXPECT_TRUE(driver_->visible("Pack/FullPack"));
    EXPECT_FALSE(driver_->text("Pack/FullPack/Name").empty());
    EXPECT_TRUE(club().empty());

    driver_->tap("Pack/FullPack");
    // Paid and in the club at once, before any reveal: leaving now loses nothing.
    EXPECT_EQ(owned("4"), 1);
    ASSERT_EQ(club().size(), 6u);
    // And in the pack history with the six cards the screen shows.
    EXPECT_EQ(historyRows(), 1);
    {
        data::dbAccess db(dir_);
        db.OpenDB("saved20.db");
        auto rows = db.query("SELECT h.source, c.playerKey FROM packHistory h JOIN packHistoryCards c "
                             "ON c.historyId = h.id ORDER BY c.slot");
        db.CloseDB();
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(*rows[0][0], "owned");
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(*rows[i][1], data::playerKey(script().choosenPlayers[i])) << i;
    }
    driver_->back();
    driver_->frame();
    EXPECT_EQ(driver_->engine().scenes().currentName(), "PackSelection");
    EXPECT_EQ(club().size(), 6u);
    EXPECT_EQ(owned("4"), 1);
}

TEST_F(PackOpening, APlainRevealThenTheCardsTheirNewBadgesTheScoreAndOpenAgain) {
    {
        // One card of the pack is already in the club.
        data::dbAccess db(dir_);
        db.OpenDB("players20.db");
        auto star = db.selectSinglePlayer("150:gr").value();
        db.CloseDB();
        db.OpenDB("saved20.db");
        db.InsertIntoPlayerSave(star);
        db.CloseDB();
    }
    open("4", 2);
    EXPECT_EQ(script().revealKind(), packs::RevealKind::Plain);
    driver_->tap("Pack/FullPack");
    EXPECT_FALSE(driver_->visible("Pack/FullPack"));
    EXPECT_FALSE(played("Sounds/cheer"));
    // The plain card stage ends 2.1 s after the tap.
    driver_->advance(2.0);
    EXPECT_FALSE(bestCardButton().interactable());
    driver_->advance(0.2);
    EXPECT_TRUE(bestCardButton().interactable());
    EXPECT_EQ(driver_->text("BadTopOverlay/Position"), "CM");

    driver_->tap("Stage/BestPlayerCard");
    // Cards appear 0.4 s apart; taps on them do nothing until the last shows.
    View& players = driver_->view("Players");
    ASSERT_EQ(players.childCount(), 6);
    EXPECT_FLOAT_EQ(players.child(0)->localScale().x, 1.1f);
    EXPECT_FLOAT_EQ(players.require<FlowLayout>().spacing.x, 44.f);
    driver_->advance(0.5);
    driver_->tap("Players/#0");
    EXPECT_FALSE(driver_->view("Panels/ZoomPlayerPanel").activeSelf());
    driver_->advance(3.0);

    EXPECT_EQ(driver_->text("ScoreMainMenu/Score/Text"), "Score: 1,000");
    int badges = 0;
    for (int i = 0; i < 6; ++i) {
        View& count = *players.child(i)->find("Count");
        bool isStar = players.child(i)->name() == "North Star";
        EXPECT_EQ(count.activeSelf(), !isStar) << players.child(i)->name();
        if (count.activeSelf()) {
            ++badges;
            EXPECT_EQ(driver_->text("Players/#" + std::to_string(i) + "/Count/Text"), "NEW");
        }
    }
    EXPECT_EQ(badges, 5);
    auto rows = club();
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& r : rows) EXPECT_EQ(*r[1], *r[0] == "North Star" ? "2" : "1") << *r[0];

    // The zoom panel opens now; the back key does nothing under it.
    driver_->tap("Players/#0");
    EXPECT_TRUE(driver_->view("Panels/ZoomPlayerPanel").activeSelf());
    driver_->back();
    driver_->frame();
    EXPECT_EQ(driver_->engine().scenes().currentName(), "PackOpening");
    driver_->tap("Panels/ZoomPlayerPanel/Card");
    driver_->advance(0.5);
    EXPECT_FALSE(driver_->view("Panels/ZoomPlayerPanel").activeSelf());

    // The save dialog opens over the cards and holds the back key too.
    driver_->tap("BottomMenu/Save");
    driver_->advance(0.3);
    EXPECT_TRUE(driver_->visible("Panels/SavePackPanel"));
    driver_->back();
    driver_->frame();
    EXPECT_EQ(driver_->engine().scenes().currentName(), "PackOpening");
    driver_->view("Panels/SavePackPanel").setActive(false);

    // One copy is left, so the same pack opens again.
    EXPECT_EQ(driver_->text("BottomMenu/Again/Label"), "OPEN AGAIN");
    driver_->tap("BottomMenu/Again");
    driver_->frame();
    EXPECT_EQ(driver_->engine().scenes().currentName(), "PackOpening");
    EXPECT_TRUE(driver_->visible("Pack/FullPack"));
}

TEST_F(PackOpening, OpenAgainOnTheLastCopyReturnsToTheStore) {
    open("4", 1);
    openFully();
    EXPECT_EQ(owned("4"), 0);
    // The button says where it leads, and the store learns which pack ran out.
    EXPECT_EQ(driver_->text("BottomMenu/Again/Label"), "TO THE STORE");
    driver_->tap("BottomMenu/Again");
    driver_->frame();
    EXPECT_EQ(driver_->engine().scenes().currentName(), "PackSelection");
    EXPECT_EQ(packs::storeArrival.get(), "4");
}

TEST_F(PackOpening, AWalkoutPlaysItsStagesBeforeTheCardAndAYearCardStartsAllFourEffects) {
    open("5", 1);
    EXPECT_EQ(script().revealKind(), packs::RevealKind::Walkout);
    driver_->tap("Pack/FullPack");
    EXPECT_TRUE(played("Sounds/cheer"));
    auto effect = [&](int i) { return driver_->view("Particles").child(i)->component<ParticleEffect>(); };
    EXPECT_TRUE(effect(0)->isPlaying());
    EXPECT_TRUE(effect(1)->isPlaying());
    EXPECT_FALSE(effect(2)->isPlaying());
    driver_->advance(1.5);
    EXPECT_TRUE(driver_->visible("GoodTopOverlay/Position"));
    EXPECT_EQ(driver_->text("GoodTopOverlay/Position"), "CM");
    // The plain reveal would be done by now; the walkout card is not.
    driver_->advance(0.8);
    EXPECT_FALSE(bestCardButton().interactable());
    driver_->advance(2.9);
    EXPECT_TRUE(bestCardButton().interactable());
    EXPECT_FALSE(driver_->view("GoodTopOverlay").activeSelf());
    driver_->tap("Stage/BestPlayerCard");
    EXPECT_FALSE(effect(0)->isPlaying());
    driver_->advance(4.0);
    // No value in the pack: the score still shows two digits.
    EXPECT_EQ(driver_->text("ScoreMainMenu/Score/Text"), "Score: 00");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir_), 0);

    // A year card's walkout also starts effects 2 and 3.
    open("6", 1);
    driver_->tap("Pack/FullPack");
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(effect(i)->isPlaying()) << i;
}

TEST_F(PackOpening, TheFreePackCountsUnlocksAchievementsAndEarnsCoins) {
    struct Case {
        std::int64_t before, after;
        std::size_t achievements;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{9999, 10000, 5}, Case{10000, 10000, 5}}) {
        data::prefs::freePackOpenNum.set(c.before);
        data::fixture::setClubBalance(dir_, 100);
        open("1");
        openFully();
        EXPECT_EQ(data::prefs::freePackOpenNum.get(), c.after);
        EXPECT_EQ(data::fixture::clubBalanceIn(dir_), 600) << "500 coins at the best card";
        EXPECT_GE(services_->achievements().size(), c.achievements);
        if (c.achievements == 5) {
            EXPECT_TRUE(services_->achievementUnlocked("achievement_10000_regular_packs"));
        }
        driver_->tap("BottomMenu/Again");
        driver_->frame();
        EXPECT_EQ(driver_->engine().scenes().currentName(), "PackOpening");
    }
    // Signed out: counted, nothing unlocked.
    auto signedOut = std::make_shared<MemoryGameServices>("player", false);
    GameServices::install(signedOut);
    open("1");
    openFully();
    EXPECT_TRUE(signedOut->achievements().empty());
}

// Leaving during the Starter Pack's reveal (Escape before the best card is
// tapped) keeps its coins: they were paid with the cards.
TEST_F(PackOpening, LeavingTheStarterPackRevealKeepsItsCoins) {
    data::fixture::setClubBalance(dir_, 100);
    open("1");
    driver_->tap("Pack/FullPack");
    EXPECT_EQ(data::fixture::clubBalanceIn(dir_), 600);
    EXPECT_FALSE(club().empty());
    driver_->advance(0.5);
    driver_->back();
    driver_->advance(1.0);
    EXPECT_EQ(data::fixture::clubBalanceIn(dir_), 600);
    data::dbAccess db(dir_);
    db.OpenDB("saved20.db");
    auto rows = db.query("SELECT reason, amount, paidFor FROM ledger ORDER BY id DESC LIMIT 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(data::text(rows[0], 0), "pack reward");
    EXPECT_EQ(data::text(rows[0], 1), "500");
    EXPECT_EQ(data::text(rows[0], 2), "pack 1 opened");
}

TEST_F(PackOpening, TheDailyPackWritesItsDayAndIsNotCountedAsPlayed) {
    driver_->setToday(Date{2026, 12, 21}); // a Monday
    data::prefs::timesPlayed.set(3);
    open("70");
    EXPECT_EQ(data::prefs::timesPlayed.get(), 3);
    driver_->tap("Pack/FullPack");
    EXPECT_EQ(data::prefs::tavrinPackOpenNum.get(), 1);
    EXPECT_EQ(data::prefs::tavrinPackOpenDay.get(), "Monday");
    EXPECT_EQ(data::prefs::tavrinPackOpenDate.get(), "2026-12-21");
    EXPECT_EQ(club().size(), 6u);
    driver_->advance(2.5);
    driver_->tap("Stage/BestPlayerCard");
    driver_->advance(4.0);
    EXPECT_EQ(data::fixture::clubBalanceIn(dir_), 0);
    driver_->tap("BottomMenu/Again");
    driver_->frame();
    EXPECT_EQ(driver_->engine().scenes().currentName(), "PackSelection");

    // Every other pack counts, one without a picture too (it shows pack 1's).
    log::clearJournal();
    open("9", 1);
    EXPECT_EQ(data::prefs::timesPlayed.get(), 4);
    EXPECT_TRUE(log::journalContains("ERROR:PackNotFound"));
    EXPECT_EQ(driver_->view("Pack/FullPack").require<Picture>().spriteName(), "pack1");
    openFully();
    EXPECT_EQ(data::fixture::clubBalanceIn(dir_), 0) << "only the regular free pack earns coins";
}

TEST_F(PackOpening, TheInterstitialShowsAfterTenPlaysWhenReadyAndResetsTheCount) {
    adverts_->setReady(AdvertKind::Interstitial, true);
    data::prefs::timesPlayed.set(9);
    open("4", 3);
    EXPECT_EQ(data::prefs::timesPlayed.get(), 10);
    openFully();
    EXPECT_EQ(adverts_->shownCount(AdvertKind::Interstitial), 1);
    EXPECT_EQ(data::prefs::timesPlayed.get(), 0);
    open("4");
    openFully();
    EXPECT_EQ(adverts_->shownCount(AdvertKind::Interstitial), 1);
}

// A pack that cannot be drawn says so in an alert; no pack at all (the
// screen opened directly) or an id the catalogue lacks shows the empty state
// with the way to the store, instead of an unnamed pack. Nothing is consumed.
TEST_F(PackOpening, APackThatCannotBeOpenedSaysSoAndConsumesNothing) {
    struct Case {
        const char* pack;
        int owned;
        const char* log; // nullptr: nothing is logged
        bool emptyState;
    };
    const Case cases[] = {
        {"8", 2, "pack 8 slot 10: every one of 200 draws repeated a name", false}, // unfillable
        {"77", 0, "no pack '77' in the catalogue", true},
        {"", 0, nullptr, true},
    };
    for (const auto& c : cases) {
        log::clearJournal();
        std::size_t alerts = driver_->alerts().size();
        open(c.pack, c.owned);
        if (c.log)
            EXPECT_TRUE(log::journalContains(c.log)) << c.pack;
        else
            EXPECT_TRUE(log::journal().empty()) << c.pack << ": " << log::journal().front();
        EXPECT_EQ(driver_->alerts().size(), alerts + (c.emptyState ? 0 : 1)) << c.pack;
        EXPECT_EQ(driver_->visible("EmptyState/Store"), c.emptyState) << c.pack;
        EXPECT_EQ(driver_->visible("Pack/FullPack"), !c.emptyState) << c.pack;
        EXPECT_THROW(driver_->tap("Pack/FullPack"), DriverError) << c.pack;
        EXPECT_TRUE(club().empty());
        EXPECT_EQ(historyRows(), 0) << c.pack;
        if (c.emptyState) {
            EXPECT_FALSE(driver_->text("EmptyState/Text").empty());
            driver_->tap("EmptyState/Store");
            driver_->frame();
            EXPECT_EQ(journal::texts("scene").back(), "PackSelection") << c.pack;
        }
    }
    EXPECT_EQ(owned("8"), 2);

    // Not owned: the tap is refused and nothing is added.
    std::size_t alerts = driver_->alerts().size();
    open("5");
    driver_->tap("Pack/FullPack");
    EXPECT_EQ(driver_->alerts().size(), alerts + 1);
    EXPECT_TRUE(club().empty());
    EXPECT_TRUE(driver_->visible("Pack/FullPack"));
    EXPECT_EQ(driver_->view("Players").childCount(), 0);
}

TEST(ConsumePack, AFailureHalfwayChangesNothingAndTwinsInOnePackAreNewOnce) {
    log::setEcho(false);
    auto dir = std::filesystem::temp_directory_path() / ("tavrin-consume-" + std::to_string(std::random_device{}()));
    catalogue().write(dir);
    data::dbAccess db(dir);
    db.OpenDB("saved20.db");
    db.insertOrUpdateMyPack("4", 1);
    db.CloseDB();
    db.OpenDB("players20.db");
    auto a = db.selectSinglePlayer("101:gr").value();
    auto b = db.selectSinglePlayer("102:gr").value();
    db.CloseDB();

    auto result = packs::consumePackAndAddCards(db, "4", true, {a, b, a});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.isNew, (std::vector<bool>{true, true, false}));
    // The last copy is gone: a second opening is refused and adds nothing.
    result = packs::consumePackAndAddCards(db, "4", true, {b});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("no pack 4 left"), std::string::npos) << result.error;

    // A card the club table cannot take (the table is gone) rolls back the
    // payment that came before it in the same transaction.
    db.OpenDB("saved20.db");
    db.insertOrUpdateMyPack("5", 1);
    db.query("ALTER TABLE savedPlayers RENAME TO broken");
    db.CloseDB();
    result = packs::consumePackAndAddCards(db, "5", true, {a});
    EXPECT_FALSE(result.ok);
    db.OpenDB("saved20.db");
    auto left = db.query("SELECT COUNT FROM savedMyPacks WHERE ID = '5'");
    db.CloseDB();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(*left[0][0], "1");
    std::filesystem::remove_all(dir);
}

TEST(OddsReport, ObservedSharesMatchTheStatedOddsAndUnknownPacksFail) {
    log::setEcho(false);
    auto dir = std::filesystem::temp_directory_path() / ("tavrin-odds-" + std::to_string(std::random_device{}()));
    fx::Catalogue c = fx::Catalogue::standard();
    // Group 0 ic 10 %, group 3 gi 15 %, group 2 gc 25 %, group 1 gr 50 %.
    c.packs.push_back(packRow("50", "1", 3, "gr", 85, "40:100:200", ""));
    c.write(dir);
    data::dbAccess::forgetCatalogueCache();

    std::ostringstream out, err;
    ASSERT_EQ(packs::runOddsReport(dir, "50", 4000, out, err), 0) << err.str();
    const std::string report = out.str();
    for (const char* line : {"Odds of pack 50", "4,000 packs drawn", "group 0 (ic)", "group 3 (gi)", "group 2 (gc)",
                             "group 1 (gr)", "best card is a walkout:", "guarantee gr 85+:", "held by 100.00%"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;

    // The tally behind it, with a seeded source: rolls follow the odds.
    data::dbAccess info(dir);
    info.OpenDB("info20.db");
    auto pack = info.selectSinglePack("50");
    ASSERT_TRUE(pack);
    auto qualities = info.selectAllPlayerQualities();
    info.CloseDB();
    auto engine = std::make_shared<std::mt19937_64>(99);
    packs::RandomSource random = [engine](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi - 1)(*engine);
    };
    data::dbAccess players(dir, random);
    players.OpenDB("players20.db");
    packs::CatalogueCardSource source(players);
    packs::OddsTally t = packs::tallyPacks(*pack, qualities, source, random, 4000);
    players.CloseDB();
    EXPECT_EQ(t.packs, 4000);
    const std::array<double, 4> stated{0.10, 0.50, 0.25, 0.15};
    for (std::size_t g = 0; g < 4; ++g) {
        double share = static_cast<double>(t.groupRolls[g]) / static_cast<double>(t.rolls);
        EXPECT_NEAR(share, stated[g], 4 * std::sqrt(stated[g] * (1 - stated[g]) / static_cast<double>(t.rolls)))
            << "group " << g;
    }
    EXPECT_EQ(t.holdGuarantee, 4000);

    EXPECT_EQ(packs::runOddsReport(dir, "404", 10, out, err), 1);
    EXPECT_NE(err.str().find("no pack 404"), std::string::npos);
    EXPECT_EQ(packs::runOddsReport(dir / "missing", "50", 10, out, err), 1);
    std::filesystem::remove_all(dir);
}
