// The pack history: the odds check as tables, the record written with the
// pack's payment (once, with its cards; nothing for a pack that fails), the
// observed shares after many seeded packs, the upgrade of a club file of the
// last version, and the history screen through the driver.
#include "app/GameSetup.h"
#include "collection/HistoryOdds.h"
#include "data/ClubLedger.h"
#include "data/DatabaseInstall.h"
#include "data/PackHistory.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "packs/PackConsume.h"
#include "packs/PackDraw.h"
#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Preferences.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "data/CheckedFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

namespace fs = std::filesystem;

namespace tavrin::test {
namespace {

namespace fx = data::fixture;

// ---- the odds check ----

TEST(HistoryOdds, WilsonRangesAtTheEdgesAndInBetween) {
    struct Case {
        std::int64_t k, n;
        double low, high;
    };
    const Case cases[] = {
        {0, 0, 0.0, 1.0},          // nothing known
        {0, 10, 0.0, 0.2775},      // never drawn: the low end is exactly 0
        {10, 10, 0.7225, 1.0},     // always drawn: the high end is exactly 1
        {50, 100, 0.4038, 0.5962},
        {1, 240, 0.00074, 0.0232},
        {12, 10, 0.7225, 1.0},     // more than the trials: read as all
    };
    for (const auto& c : cases) {
        auto r = collection::wilson95(c.k, c.n);
        EXPECT_NEAR(r.low, c.low, 5e-4) << c.k << "/" << c.n;
        EXPECT_NEAR(r.high, c.high, 5e-4) << c.k << "/" << c.n;
    }
    EXPECT_EQ(collection::wilson95(0, 10).low, 0.0);
    EXPECT_EQ(collection::wilson95(10, 10).high, 1.0);
}

data::RecordList qualities() { return fx::Catalogue::standard().qualities; }

TEST(HistoryOdds, StatedChancesAgainstTheDrawnShares) {
    // Standard groups: ic 0, gr 1, gc 2, gi 3, ts never drawn.
    // "40:100:200": group 0 10 %, 3 15 %, 2 25 %, 1 50 %.
    data::PackTally t;
    t.packId = "50";
    t.odds = "40:100:200";
    t.packs = 100;
    t.cards = 400;
    t.groupCards[0] = 40;  // as stated
    t.groupCards[3] = 20;  // 5 %: far below 15 %
    t.groupCards[2] = 100; // as stated
    t.groupCards[1] = 240; // 60 %: above 50 %
    t.qualityCards = {{"gr", 240}, {"gc", 100}, {"ic", 40}, {"gi", 20}};
    auto odds = collection::packOdds(t, qualities());
    ASSERT_TRUE(odds.enough);
    ASSERT_EQ(odds.groups.size(), 4u);
    const std::pair<const char*, collection::Verdict> groups[] = {
        {"0", collection::Verdict::AsStated},
        {"3", collection::Verdict::LessThanStated},
        {"2", collection::Verdict::AsStated},
        {"1", collection::Verdict::MoreThanStated},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(odds.groups[i].key, groups[i].first);
        EXPECT_EQ(odds.groups[i].verdict, groups[i].second) << groups[i].first;
    }
    EXPECT_DOUBLE_EQ(odds.groups[1].stated, 0.15);
    EXPECT_EQ(odds.groups[1].label, "Gold Icon");
    // Qualities in table order; "ts" is never drawn and nothing of it was.
    std::vector<std::string> keys;
    for (const auto& l : odds.qualities)
        keys.push_back(l.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"gr", "gc", "gi", "ic"}));
    EXPECT_DOUBLE_EQ(odds.qualities[0].stated, 0.50);
    EXPECT_EQ(odds.qualities[0].drawn, 240);

    // A handful of cards: nothing is judged.
    t.cards = 12;
    for (auto& g : t.groupCards)
        g = 3;
    odds = collection::packOdds(t, qualities());
    EXPECT_FALSE(odds.enough);
    for (const auto& l : odds.groups)
        EXPECT_EQ(l.verdict, collection::Verdict::TooFew);

    // An odds text that cannot be read states nothing.
    t.odds = "lots";
    odds = collection::packOdds(t, qualities());
    EXPECT_FALSE(odds.oddsReadable);
    for (const auto& l : odds.groups)
        EXPECT_EQ(l.stated, 0.0);
}

// ---- recording ----

struct Club {
    fs::path dir = fs::temp_directory_path() / ("tavrin-history-" + std::to_string(std::random_device{}()));
    fx::Catalogue catalogue = fx::Catalogue::standard();
    Club() {
        log::setEcho(false);
        // Group 0 ic 10 %, group 3 gi 15 %, group 2 gc 25 %, group 1 gr 50 %.
        catalogue.packs.push_back(
            {"50", "1", "6", "", "0", "1000", "40:100:200", "", "", "", "-195", "#FFFFFF", ""});
        catalogue.write(dir);
        data::dbAccess::forgetCatalogueCache();
    }
    ~Club() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    data::RecordList sql(const std::string& q) {
        data::dbAccess db(dir);
        db.OpenDB(data::savedDb);
        auto rows = db.query(q);
        db.CloseDB();
        return rows;
    }
    std::int64_t count(const std::string& table) {
        return std::stoll(*sql("SELECT count(*) FROM " + table)[0][0]);
    }
    data::PlayerRecord card(const std::string& key) {
        data::dbAccess db(dir);
        db.OpenDB(data::playersDb);
        auto c = db.selectSinglePlayer(key);
        db.CloseDB();
        return c.value();
    }
    packs::OpeningNote note(const std::string& odds = "40:100:200") {
        packs::OpeningNote n;
        n.odds = odds;
        for (const auto& q : catalogue.qualities)
            n.drawGroups[data::text(q, 0)] = packs::drawGroupOf(q);
        return n;
    }
};

TEST(PackHistoryRecord, AnOpenedPackIsRecordedOnceWithItsCardsAndAFailedOneNotAtAll) {
    Club club;
    data::dbAccess db(club.dir);
    db.OpenDB(data::savedDb);
    db.insertOrUpdateMyPack("50", 1);
    db.CloseDB();
    // gc 1 (worth 2) beats the gr cards (worth 3)? No: gr is worth 3, gc 2,
    // so the best card is ic 3, worth 6 and rated 99: a walkout.
    const std::vector<data::PlayerRecord> cards = {club.card("5:gr"), club.card("1:gc"), club.card("3:ic"),
                                                   club.card("5:gr")};
    auto note = club.note();
    note.guaranteedSlot = 1;
    auto paid = packs::consumePackAndAddCards(db, "50", true, cards, 0, note);
    ASSERT_TRUE(paid.ok) << paid.error;
    EXPECT_EQ(club.count("packHistory"), 1);
    auto head = club.sql("SELECT packId, source, odds, best, walkout, cardCount FROM packHistory");
    EXPECT_EQ(data::text(head[0], 0), "50");
    EXPECT_EQ(data::text(head[0], 1), "owned");
    EXPECT_EQ(data::text(head[0], 2), "40:100:200");
    EXPECT_EQ(data::text(head[0], 3), "2");
    EXPECT_EQ(data::text(head[0], 4), "1");
    EXPECT_EQ(data::text(head[0], 5), "4");
    auto rows = club.sql("SELECT slot, playerKey, quality, name, rating, drawGroup, guaranteed "
                         "FROM packHistoryCards ORDER BY slot");
    ASSERT_EQ(rows.size(), 4u);
    const char* keys[] = {"5:gr", "1:gc", "3:ic", "5:gr"}; // a twin is listed twice
    const char* groups[] = {"1", "2", "0", "1"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data::text(rows[i], 1), keys[i]);
        EXPECT_EQ(data::text(rows[i], 5), groups[i]);
        EXPECT_EQ(data::text(rows[i], 6), i == 1 ? "1" : "0");
    }
    EXPECT_EQ(data::text(rows[1], 3), "Dario D'Acosta");

    // The guarantee's card is left out of the odds.
    db.OpenDB(data::savedDb);
    auto tallies = data::packTallies(db.dbcon());
    auto page = data::packHistoryPage(db.dbcon(), 0, 10);
    db.CloseDB();
    ASSERT_EQ(tallies.size(), 1u);
    EXPECT_EQ(tallies[0].cards, 3);
    EXPECT_EQ(tallies[0].groupCards[2], 0);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].best.key, "3:ic");
    EXPECT_TRUE(page[0].walkout);

    // No copy left: refused, and neither cards nor history are written.
    const auto clubCards = club.count("savedPlayers");
    paid = packs::consumePackAndAddCards(db, "50", true, cards, 0, note);
    EXPECT_FALSE(paid.ok);
    // A pack without cards is no opening either.
    paid = packs::consumePackAndAddCards(db, "3", false, {}, 0, note);
    EXPECT_FALSE(paid.ok);
    EXPECT_EQ(club.count("packHistory"), 1);
    EXPECT_EQ(club.count("packHistoryCards"), 4);
    EXPECT_EQ(club.count("savedPlayers"), clubCards);
}

TEST(PackHistoryRecord, ManySeededPacksShowTheStatedShares) {
    Club club;
    data::dbAccess info(club.dir);
    info.OpenDB(data::infoDb);
    auto pack = info.selectSinglePack("50");
    ASSERT_TRUE(pack);
    auto quals = info.selectAllPlayerQualities();
    info.CloseDB();
    auto engine = std::make_shared<std::mt19937_64>(2026);
    packs::RandomSource random = [engine](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi - 1)(*engine);
    };
    const auto groups = packs::groupQualities(quals);
    std::int64_t byGroup[4] = {0, 0, 0, 0};
    std::int64_t cards = 0;
    data::dbAccess players(club.dir, random);
    data::dbAccess saved(club.dir);
    for (int n = 0; n < 300; ++n) {
        players.OpenDB(data::playersDb);
        auto draw = packs::drawFromOpenCatalogue(players, *pack, groups, random);
        players.CloseDB();
        ASSERT_TRUE(draw.ok()) << draw.error;
        auto note = club.note();
        note.guaranteedSlot = draw.replacedSlot;
        ASSERT_TRUE(packs::consumePackAndAddCards(saved, "50", false, draw.cards, 0, note).ok);
        for (const auto& c : draw.cards) {
            ++cards;
            ++byGroup[note.drawGroups.at(c.quality)];
        }
    }
    saved.OpenDB(data::savedDb);
    auto tallies = data::packTallies(saved.dbcon());
    saved.CloseDB();
    ASSERT_EQ(tallies.size(), 1u);
    EXPECT_EQ(tallies[0].packs, 300);
    EXPECT_EQ(tallies[0].cards, cards); // no guarantee on this pack
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(tallies[0].groupCards[g], byGroup[g]) << g;
    auto odds = collection::packOdds(tallies[0], quals);
    ASSERT_TRUE(odds.enough);
    for (const auto& l : odds.groups) {
        EXPECT_EQ(l.verdict, collection::Verdict::AsStated) << "group " << l.key << ": " << l.share();
        EXPECT_NEAR(l.share(), l.stated, 0.04) << "group " << l.key;
    }
}

TEST(PackHistoryRecord, AClubFileOfTheLastVersionIsUpgradedAndKeepsEverything) {
    Club club;
    const fs::path saved = club.dir / "saved20.db";
    {
        // The last version's club: no history tables, a balance, cards,
        // owned and saved packs.
        data::Connection c(saved);
        c.exec("DROP TABLE packHistoryCards");
        c.exec("DROP TABLE packHistory");
        data::startClub(c, 4321);
    }
    data::dbAccess db(club.dir);
    db.OpenDB(data::savedDb);
    db.InsertIntoPlayerSave(club.card("7:gr"));
    db.insertOrUpdateMyPack("50", 2);
    ASSERT_EQ(db.InsertIntoPackSave("Keeper", {"7:gr"}, "900", "50"), 1);
    db.CloseDB();
    // A restore may bring such a file: it passes the check.
    EXPECT_EQ(data::checkDatabaseFile(saved, data::savedDb), "");

    // The install step brings the club up to date at every start.
    MemoryPreferences prefs;
    data::carryOverClub(saved, prefs);
    EXPECT_EQ(club.count("packHistory"), 0);
    EXPECT_EQ(club.count("savedPlayers"), 1);
    EXPECT_EQ(*club.sql("SELECT COUNT FROM savedMyPacks WHERE ID = 50")[0][0], "2");
    EXPECT_EQ(club.count("savedPacks"), 1);
    db.OpenDB(data::savedDb);
    EXPECT_EQ(data::clubBalance(db.dbcon()), 4321);
    db.CloseDB();

    auto paid = packs::consumePackAndAddCards(db, "50", true, {club.card("1:ic")}, 0, club.note());
    ASSERT_TRUE(paid.ok) << paid.error;
    EXPECT_EQ(club.count("packHistory"), 1);
    // A second start finds the tables and changes nothing.
    data::carryOverClub(saved, prefs);
    EXPECT_EQ(club.count("packHistory"), 1);
    EXPECT_EQ(club.count("savedPlayers"), 2);
}

// ---- the screens ----

struct HistoryScreen : Club {
    std::unique_ptr<Driver> driver;
    HistoryScreen() {
        app::registerControllers();
        Audio::install(std::make_shared<SilentAudio>());
        DriverOptions o;
        o.dataDir = dir;
        o.seed = 11;
        driver = std::make_unique<Driver>(o);
        data::prefs::lastDbUpdate.set(std::to_string(data::applicationVersion()));
        for (const char* name : {"PlayerCollections", "PackSelection"})
            driver->engine().scenes().registerScene(name, [](View&) {});
    }
    ~HistoryScreen() {
        driver.reset();
        Audio::install(nullptr);
    }
    // Records `n` packs of pack 50, the i-th holding gr card i + 1 first.
    void opened(int n) {
        data::dbAccess db(dir);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(packs::consumePackAndAddCards(db, "50", false,
                                                      {card(std::to_string(i % 39 + 1) + ":gr"), card("2:gc")}, 0,
                                                      note())
                            .ok);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const auto& c : driver->view("Lists/Packs/Content").children())
            if (c->name() != "EndlessImage")
                out.push_back(c->name());
        return out;
    }
};

TEST(PackHistoryScreen, AnEmptyHistorySaysWhatComesThere) {
    HistoryScreen s;
    s.driver->scene("PackHistory");
    s.driver->advance(0.5);
    EXPECT_TRUE(s.driver->visible("Lists/Packs/Empty"));
    EXPECT_TRUE(s.rows().empty());
    // The tabs read in upper case, on or off, as the store's and market's do.
    EXPECT_EQ(s.driver->text("Tabs/Packs/Label"), "PACKS");
    EXPECT_EQ(s.driver->text("Tabs/Odds/Label"), "ODDS");
    s.driver->tap("Tabs/Odds");
    s.driver->advance(0.3);
    EXPECT_TRUE(s.driver->visible("Lists/Odds/Empty"));
    EXPECT_FALSE(s.driver->visible("Lists/Packs/Empty"));
    EXPECT_EQ(s.driver->text("Tabs/Packs/Label"), "PACKS");
}

TEST(PackHistoryScreen, PacksNewestFirstTenAPageAndATapShowsAllTheCards) {
    HistoryScreen s;
    s.opened(23);
    s.driver->scene("PackHistory");
    s.driver->advance(0.5);
    auto ids = [](int first, int last) {
        std::vector<std::string> v;
        for (int i = first; i >= last; --i)
            v.push_back(std::to_string(i));
        return v;
    };
    EXPECT_EQ(s.rows(), ids(23, 14));
    EXPECT_EQ(s.driver->text("Lists/Packs/Content/23/Best"), "Best: 83 Gr Player 23");
    View& list = s.driver->view("Lists/Packs");
    for (int pulls = 0; pulls < 3; ++pulls) {
        View& content = s.driver->view("Lists/Packs/Content");
        content.setAnchoredPosition({0.f, content.size().y - list.size().y - 200.f});
        s.driver->frame();
        s.driver->drag("Lists/Packs", 0.f, 900.f);
        s.driver->advance(1.2);
    }
    EXPECT_EQ(s.rows(), ids(23, 1));

    s.driver->view("Lists/Packs/Content/5").require<Button>().click();
    s.driver->advance(0.4);
    ASSERT_TRUE(s.driver->visible("CanvasPanels/PackCardsPanel/Body/Cards"));
    std::vector<std::string> cards;
    for (const auto& c : s.driver->view("CanvasPanels/PackCardsPanel/Body/Cards").children())
        cards.push_back(c->name());
    EXPECT_EQ(cards, (std::vector<std::string>{"5:gr", "2:gc"}));
    s.driver->back(); // under the panel: stays
    s.driver->frame();
    EXPECT_TRUE(s.driver->visible("CanvasPanels/PackCardsPanel/Body/Cards"));
    s.driver->tap("CanvasPanels/PackCardsPanel/Body/Close");
    s.driver->advance(0.4);

    // Back to the screen that opened the history.
    data::prefs::historyBackScene.set("PackSelection");
    s.driver->back();
    s.driver->frame();
    EXPECT_EQ(journal::texts("scene").back(), "PackSelection");
}

TEST(PackHistoryScreen, TheOddsTabComparesOrSaysTheSampleIsTooSmall) {
    HistoryScreen s;
    s.opened(4); // 8 cards: too few to say anything
    s.driver->scene("PackHistory");
    s.driver->advance(0.5);
    s.driver->tap("Tabs/Odds");
    s.driver->advance(0.3);
    const std::string card = "Lists/Odds/Content/50:40:100:200";
    EXPECT_EQ(s.driver->text(card + "/Verdict"),
              "Too few cards yet to tell anything about these odds. Open a few more of these packs and check again.");
    EXPECT_EQ(s.driver->text(card + "/Head/Figures"), "4 packs  \u00B7  8 cards counted  \u00B7  0 walkouts");
    EXPECT_EQ(s.driver->text(card + "/1/Drawn"), "4  50.0%"); // commons: the gr cards
    EXPECT_EQ(s.driver->text(card + "/1/Stated"), "50.0%");
    EXPECT_FALSE(s.driver->view(card + "/1/Mark").activeSelf());
    EXPECT_TRUE(s.driver->exists(card + "/Chart/G1Drawn"));

    // 68 cards, half gr and half gc: only commons and gr agree with the
    // odds; none of the stated specials and in-forms came.
    s.opened(30);
    s.driver->scene("PackHistory");
    s.driver->advance(0.5);
    EXPECT_EQ(s.driver->text(card + "/Verdict").substr(0, 6), "6 / 8 ");
    EXPECT_TRUE(s.driver->view(card + "/1/Mark").activeSelf());
    EXPECT_TRUE(s.driver->exists(card + "/Chart/G1Range"));
}

} // namespace
} // namespace tavrin::test
