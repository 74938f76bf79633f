// Opening many owned packs at once against opening them one by one on the
// pack opening screen, on the small standard catalogue with two packs of
// its own: with the same seed both leave the same club, card for card, with
// the same ledger, club log and pack history. Then which packs an open-all
// takes, what its summary says, and a pack that cannot be opened among
// others.
#include "cards/CardsSetup.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "market/MarketRules.h"
#include "packload/PackloadSetup.h"
#include "packs/OpenAll.h"
#include "packs/PacksSetup.h"
#include "packs/packOpenAllScript.h"
#include "platform/services/Preferences.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/OpacityGroup.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/ParticleEffect.h"
#include "shell/ShellSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <random>

using namespace tavrin;
namespace fx = tavrin::data::fixture;

namespace {

// Extends the standard catalogue with packs "7", "8" and "9", which the tests below ask for by id.
// Pack "3", used alongside them, comes from the standard catalogue and deals six cards. The tests
// count on twelve cards from "7" and six from "8", so a change of size here breaks the totals they
// expect.
fx::Catalogue catalogue() {
    fx::Catalogue c = fx::Catalogue::standard();
    // Twelve cards with a rating guarantee, and six of one nation.
    c.packs.push_back({std::string("7"), std::string("7"), std::string("12"), std::string("gr"), std::string("85"),
                       std::string("2000"), std::string("40:40:20"), std::string(""), std::string(""), std::string(""),
                       std::string("110"), std::string("#FFFFFF"), std::string("")});
    c.packs.push_back({std::string("8"), std::string("8"), std::string("6"), std::string(""), std::string("0"),
                       std::string("1000"), std::string("0:0:0"), std::string("14"), std::string(""), std::string(""),
                       std::string("110"), std::string("#FFFFFF"), std::string("")});
    // Asks for more cards than its filter holds names: never drawable.
    c.packs.push_back({std::string("9"), std::string("9"), std::string("12"), std::string(""), std::string("0"),
                       std::string("1000"), std::string("0:0:400"), std::string("27"), std::string(""),
                       std::string(""), std::string("110"), std::string("#FFFFFF"), std::string("")});
    return c;
}

// The random suffix keeps runs that share the temp directory out of one another's files. The
// caller owns the folder and has to remove it, which is what Folder below does.
std::filesystem::path freshFolder(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / (name + std::to_string(std::random_device{}()));
    catalogue().write(dir);
    return dir;
}

void givePacks(const std::filesystem::path& dir, const std::vector<std::pair<std::string, int>>& packs) {
    data::dbAccess db(dir);
    db.OpenDB("saved20.db");
    for (const auto& [id, n] : packs) db.insertOrUpdateMyPack(id, n);
    db.CloseDB();
}

// Everything an opening writes, times left out.
std::vector<data::RecordList> clubOf(const std::filesystem::path& dir) {
    data::dbAccess db(dir);
    db.OpenDB("saved20.db");
    std::vector<data::RecordList> out;
    // The position of a query is the index the tests use: 0 cards, 1 owned packs, 2 ledger, 3 club
    // log, 4 pack history, 5 history cards. A new query belongs at the end, with its name added to
    // the list of names in the first test. The ORDER BY in each makes two clubs comparable row by
    // row, whatever order the rows were stored in.
    for (const char* q : {"SELECT * FROM savedPlayers ORDER BY ID, CLASSID",
                          "SELECT ID, COUNT FROM savedMyPacks ORDER BY ID",
                          "SELECT id, reason, amount, balanceAfter, paidFor FROM ledger ORDER BY id",
                          "SELECT id, reason, packId, packs, cards FROM clubLog ORDER BY id",
                          "SELECT id, packId, source, odds, best, walkout, cardCount FROM packHistory ORDER BY id",
                          "SELECT * FROM packHistoryCards ORDER BY historyId, slot"})
        out.push_back(db.query(q));
    db.CloseDB();
    return out;
}

// Ties a fresh catalogue folder to a scope. Anything holding a database in it should be gone
// before the Folder is. Removal takes the error_code form, so a file that cannot be deleted does
// not throw out of the destructor.
struct Folder {
    std::filesystem::path dir;
    explicit Folder(const std::string& name) : dir(freshFolder(name)) {}
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The returned function looks up the global generator at the moment of each draw and holds no
// state of its own, so a seed set after it was made still takes effect.
packs::RandomSource globalRandom() {
    return [](int lo, int hi) { return Random::global().range(lo, hi); };
}

// Opens the packs with no screen involved. The pack rows and qualities are read first and that
// database is closed before any draw. The players database and openAll both get the global
// generator, so their draws advance one shared stream, and the seed set by the caller decides the
// whole result.
packs::OpenAllResult openAllIn(const std::filesystem::path& dir, const std::vector<std::string>& ids) {
    data::dbAccess info(dir);
    info.OpenDB("info20.db");
    const data::PackMap packRows = info.selectAllPacks();
    const data::RecordList qualities = info.selectAllPlayerQualities();
    info.CloseDB();
    data::dbAccess players(dir, globalRandom());
    players.OpenDB("players20.db");
    data::dbAccess club(dir);
    auto result = packs::openAll(club, players, packRows, qualities, ids, globalRandom());
    players.CloseDB();
    return result;
}

} // namespace

TEST(OpenAll, TwentyAndTwentyPacksAtOnceLeaveTheClubOfOpeningThemOneByOne) {
    log::setEcho(false);
    Folder single("tavrin-openall-single-"), all("tavrin-openall-all-");
    // Twenty packs won and kept, twenty bought: both wait in the owned list.
    givePacks(single.dir, {{"7", 20}, {"3", 20}});
    givePacks(all.dir, {{"7", 20}, {"3", 20}});
    // The catalogue cache is shared by all dbAccess objects and outlives a test, so it is dropped
    // before a new folder is read. It is dropped again between the two halves, so that both start
    // without cached rows.
    data::dbAccess::forgetCatalogueCache();

    // One by one on the pack opening screen, as the store opens them.
    {
        registerMediaControllers();
        shell::registerControllers();
        cards::registerControllers();
        packs::registerControllers();
        packload::registerControllers();
        auto audio = std::make_shared<SilentAudio>();
        Audio::install(audio);
        DriverOptions o;
        o.dataDir = single.dir;
        Driver driver(o);
        driver.engine().scenes().registerScene("PackSelection", [](View&) {});
        // Seeded once, after the Driver is built, so that any numbers taken during construction do
        // not shift the draws. Seeding inside the loop would make the openings of a kind repeat
        // and would no longer match the single seed of the open-all half.
        Random::global().seed(2027);
        // The draws come from one stream, so the order of the packs decides which cards each gets.
        // All the "7"s go before the "3"s here because that is the order in which givePacks stored
        // them and in which packsToOpen is expected to list them.
        for (const char* id : {"7", "3"}) {
            for (int i = 0; i < 20; ++i) {
                data::prefs::clickedPack.set(id);
                // The preference is set before the scene loads, as it tells the screen which pack
                // was clicked. One tap and one frame are enough: the comparison below needs what
                // the opening writes, not the end of its animation.
                driver.scene("PackOpening");
                driver.tap("Pack/FullPack");
                driver.frame();
            }
        }
        Audio::install(nullptr);
    }
    data::dbAccess::forgetCatalogueCache();

    data::dbAccess owned(all.dir);
    owned.OpenDB("saved20.db");
    const std::vector<std::string> ids = packs::packsToOpen(owned.selectAllMySavedPacks());
    owned.CloseDB();
    // The list has one entry per copy, not per kind: 20 of "7" and 20 of "3" give 40.
    ASSERT_EQ(ids.size(), 40u);
    Random::global().seed(2027);
    packs::OpenAllResult result = openAllIn(all.dir, ids);
    // The message is evaluated only when the expectation fails, and then the list has a first
    // entry to print.
    EXPECT_TRUE(result.notOpened.empty()) << result.notOpened.front();
    ASSERT_EQ(result.opened.size(), 40u);

    const auto a = clubOf(single.dir), b = clubOf(all.dir);
    const char* what[] = {"cards", "owned packs", "ledger", "club log", "pack history", "history cards"};
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << what[i];
    // A kind whose copies are used up keeps its row with a count of 0. The rows are sorted by id,
    // so "3" comes before "7" although it was opened last.
    EXPECT_EQ(b[1], (data::RecordList{{std::string("3"), std::string("0")}, {std::string("7"), std::string("0")}}))
        << "every pack opened";
    EXPECT_EQ(b[3].size(), 40u);
    EXPECT_EQ(b[4].size(), 40u);
    // Twenty packs of twelve cards and twenty of six: 240 + 120 = 360 rows, one for each card
    // drawn.
    EXPECT_EQ(b[5].size(), 20u * 12 + 20u * 6);
    // The seed matters: a different one gives a different club.
    Folder other("tavrin-openall-other-");
    givePacks(other.dir, {{"7", 20}, {"3", 20}});
    Random::global().seed(2028);
    openAllIn(other.dir, ids);
    // Compares just the saved cards, since the owned packs end at 0 with either seed. Both seeds
    // are fixed, so the difference is repeatable and not a matter of luck.
    EXPECT_NE(clubOf(other.dir)[0], b[0]);
}

TEST(OpenAll, TheTickedKindsOrEveryOwnedPack) {
    // Rows are id and count as text. "7" is inserted before "3" so that the expected order differs
    // from a sorted one. A count of 0 and a count that is not a number both yield no pack, and
    // neither does the ticked "42", which is not owned.
    data::RecordMap owned;
    owned.insert("7", {std::string("7"), std::string("2")});
    owned.insert("3", {std::string("3"), std::string("1")});
    owned.insert("5", {std::string("5"), std::string("0")});
    owned.insert("6", {std::string("6"), std::string("x")});
    struct Case {
        std::set<std::string> ticked;
        std::vector<std::string> opened;
    } cases[] = {
        {{}, {"7", "7", "3"}},
        {{"3"}, {"3"}},
        {{"3", "7"}, {"7", "7", "3"}}, // the owned list's order, not the ticks'
        {{"5", "6"}, {}},
        {{"42"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(packs::packsToOpen(owned, c.ticked), c.opened);
}

TEST(OpenAll, APackThatCannotBeOpenedIsNamedAndTheOthersOpen) {
    log::setEcho(false);
    Folder f("tavrin-openall-fail-");
    givePacks(f.dir, {{"8", 2}, {"9", 1}});
    data::dbAccess::forgetCatalogueCache();
    Random::global().seed(5);
    // Five requests against two copies of "8" and one of "9". The first and fourth open, the
    // second cannot be drawn, the third is not in the catalogue, and the fifth finds the "8"s used
    // up. Failures are reported in request order, which the indexes below rely on.
    packs::OpenAllResult r = openAllIn(f.dir, {"8", "9", "404", "8", "8"});
    ASSERT_EQ(r.opened.size(), 2u);
    ASSERT_EQ(r.notOpened.size(), 3u);
    EXPECT_NE(r.notOpened[0].find("pack 9"), std::string::npos) << r.notOpened[0];
    EXPECT_NE(r.notOpened[1].find("pack 404"), std::string::npos) << r.notOpened[1];
    // The third "8" had no copy left: nothing of it was written.
    EXPECT_NE(r.notOpened[2].find("pack 8"), std::string::npos) << r.notOpened[2];
    const auto club = clubOf(f.dir);
    // A failed opening must not use up the pack: "9" still counts 1, while both "8"s are gone. The
    // history likewise has rows for the two successes alone.
    EXPECT_EQ(club[1], (data::RecordList{{std::string("8"), std::string("0")}, {std::string("9"), std::string("1")}}))
        << "pack 9 kept";
    EXPECT_EQ(club[4].size(), 2u);
}

TEST(OpenAll, TheSummaryListsBestFirstMarksNewCardsCountsQualitiesAndAddsTheQuickSales) {
    // Builds a card the way a catalogue row would, filling the cells the summary needs and passing
    // the record through decodePlayer, so that worth, rating and value are parsed from text as
    // they are for real rows.
    auto card = [](std::string id, std::string q, std::string worth, int rating, std::int64_t value) {
        data::Record r(data::PlayerRecord::catalogueCells);
        r[data::PlayerRecord::Id] = id;
        r[data::PlayerRecord::Quality] = q;
        r[data::PlayerRecord::Name] = "P" + id;
        r[data::PlayerRecord::ClassWorth] = worth;
        r[data::PlayerRecord::Rating] = std::to_string(rating);
        r[data::PlayerRecord::Value] = std::to_string(value);
        return data::decodePlayer(r);
    };
    packs::OpenAllResult r;
    // The flags run parallel to the cards: in this pack card 1 is new and card 2 is not. In the
    // next, card 3 is not new and card 4 is.
    r.opened.push_back({"3", {card("1", "gr", "1", 80, 1000), card("2", "gc", "0.5", 88, 1050)}, {true, false}});
    r.opened.push_back({"7", {card("3", "gr", "1", 84, 250), card("4", "gr", "1", 80, 0)}, {false, true}});
    // The price function is passed in, so the total follows the market's own rule. In draw order
    // the values 1000, 1050, 250 and 0 sell for 200, 300, 100 and 0.
    packs::OpenAllSummary s = packs::summarize(r, &market::salePrice);
    std::vector<std::string> order;
    for (const auto& c : s.cards) order.push_back(c.card.id + (c.isNew ? "*" : ""));
    // Worth, then rating; a full tie keeps the draw order.
    EXPECT_EQ(order, (std::vector<std::string>{"3", "1*", "4*", "2"}));
    // The pack is an index into the opened list, not a pack id: card 3 came from the second entry,
    // hence 1.
    EXPECT_EQ(s.cards[0].pack, 1u);
    ASSERT_EQ(s.counts.size(), 2u);
    EXPECT_EQ(s.counts[0].quality, "gr");
    EXPECT_EQ(s.counts[0].cards, 3);
    EXPECT_EQ(s.counts[0].newCards, 2);
    EXPECT_EQ(s.counts[1].quality, "gc");
    EXPECT_EQ(s.counts[1].cards, 1);
    EXPECT_EQ(s.newCards, 2);
    // 200 + 300 + 100 + 0: one quick sale of each card.
    EXPECT_EQ(s.quickSaleValue, 600);
    EXPECT_FALSE(s.walkout) << "a gr rated 84 gets the plain reveal";
    // Raising the worth from 0.5 to 5 moves card 2 from last to first. This has to come before the
    // change of quality below, because the reveal is decided by the card at the top and an "ic" in
    // last place would not show the difference.
    r.opened[0].cards[1].classWorth = {5.0, "5"};
    EXPECT_FALSE(packs::summarize(r, &market::salePrice).walkout) << "a gc at the top is still a plain reveal";
    r.opened[0].cards[1].quality = "ic";
    EXPECT_TRUE(packs::summarize(r, &market::salePrice).walkout) << "an icon at the top walks out";
}

namespace {

// The open-all screen over a club that holds every gold card twice, so every
// gold card drawn is a spare copy.
struct OpenAllScreen : ::testing::Test {
    // Declared first, so it is destroyed last, after the driver that works in this folder.
    // GoogleTest makes a new fixture object for each test, so each starts from its own club.
    Folder folder{"tavrin-openall-screen-"};
    std::shared_ptr<SilentAudio> audio = std::make_shared<SilentAudio>();
    std::unique_ptr<Driver> driver;

    void SetUp() override {
        log::setEcho(false);
        registerMediaControllers();
        shell::registerControllers();
        cards::registerControllers();
        packs::registerControllers();
        Audio::install(audio);
        data::dbAccess db(folder.dir);
        db.OpenDB("players20.db");
        // The gold rows are fetched before the same dbAccess is switched to the club database.
        // Each card is then inserted twice, which raises its COUNT to 2 and leaves a copy to spare
        // even before a pack is opened.
        auto golds = db.query("SELECT * FROM gr WHERE ISACTIVE = 1");
        db.OpenDB("saved20.db");
        for (const auto& row : golds) {
            const data::PlayerRecord card = data::decodePlayer(row);
            db.InsertIntoPlayerSave(card);
            db.InsertIntoPlayerSave(card);
        }
        db.CloseDB();
        // The sale test adds its proceeds to this 1000. The club is written in full and the cache
        // dropped before the Driver exists, so the screen starts from this data.
        fx::setClubBalance(folder.dir, 1000);
        data::dbAccess::forgetCatalogueCache();
        DriverOptions o;
        o.dataDir = folder.dir;
        o.seed = 9;
        driver = std::make_unique<Driver>(o);
        driver->engine().scenes().registerScene("PackSelection", [](View&) {});
    }
    void TearDown() override {
        // The driver goes while its folder and the silent audio are still in place. The folder is
        // removed later, together with the fixture object.
        driver.reset();
        Audio::install(nullptr);
    }
    // Needs PackOpenAll to be the loaded scene, since the controller found is dereferenced at
    // once. It is looked up on each call because loading a scene again may replace it, so
    // references taken from it should not be kept across a load.
    packOpenAllScript& script() {
        return *dynamic_cast<packOpenAllScript*>(findController(driver->root(), "packOpenAllScript"));
    }
    // Reads the database and not the screen, so it shows what was really written. -1 means the
    // kind has no row, which keeps it apart from 0, a kind whose copies have all been opened.
    std::int64_t owned(const std::string& id) {
        data::dbAccess db(folder.dir);
        db.OpenDB("saved20.db");
        auto rows = db.query("SELECT COUNT FROM savedMyPacks WHERE ID = ?", {std::string(id)});
        db.CloseDB();
        return rows.empty() ? -1 : std::stoll(*rows[0][0]);
    }
    // The key is split into id and quality because the same player can be saved in several
    // qualities. Unlike owned, a missing row counts as 0 copies.
    std::int64_t copies(const std::string& key) {
        auto k = data::splitPlayerKey(key);
        data::dbAccess db(folder.dir);
        db.OpenDB("saved20.db");
        auto rows = db.query("SELECT COUNT FROM savedPlayers WHERE ID = ? AND CLASSID = ?", {k.id, k.quality});
        db.CloseDB();
        return rows.empty() ? 0 : std::stoll(*rows[0][0]);
    }
};

} // namespace

TEST_F(OpenAllScreen, WithoutPacksItSaysWhereTheyComeFrom) {
    driver->scene("PackOpenAll");
    driver->advance(0.5);
    EXPECT_TRUE(driver->visible("EmptyState"));
    EXPECT_FALSE(driver->visible("Intro"));
    // PackSelection is the empty scene registered in SetUp, so this checks where the button leads
    // without loading the real store.
    driver->tap("EmptyState/Store");
    driver->frame();
    EXPECT_EQ(driver->engine().scenes().currentName(), "PackSelection");
}

// The screen speaks the player's language at every step, counts and all.
TEST_F(OpenAllScreen, EveryStepSpeaksThePlayersLanguage) {
    struct Case {
        const char* language;
        const char* stack;
        const char* best;
        const char* opened;
        const char* cards;
        const char* sell;
    };
    const Case cases[] = {
        {"en", "2 PACKS", "BEST OF 2 PACKS", "2 PACKS OPENED", "CARDS", "TICK CARDS TO SELL"},
        {"de", "2 PACKS", "DAS BESTE AUS 2 PACKS", "2 PACKS GEÖFFNET", "KARTEN", "KARTEN ZUM VERKAUF ANTIPPEN"},
        {"es", "2 SOBRES", "LO MEJOR DE 2 SOBRES", "2 SOBRES ABIERTOS", "CARTAS", "MARCA CARTAS PARA VENDER"},
    };
    // The language choice is stored in memory and leaves no saved setting behind. The language in
    // use is global all the same, so English is set again after the loop for the tests that
    // compare English text.
    MemoryPreferences prefs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(Texts::setLanguage(prefs, c.language));
        // The round before has opened both copies, so each language starts with two packs waiting
        // and the expected count stays 2.
        givePacks(folder.dir, {{"3", 2}});
        packs::openAllPacks.set("");
        driver->scene("PackOpenAll");
        driver->advance(0.5);
        EXPECT_EQ(driver->text("Intro/Title"), c.stack);
        driver->tap("Intro/Stack/Front");
        // Waits until Continue takes input, at most 5 seconds of driver time, so the test does not
        // depend on the exact length of the reveal.
        ASSERT_TRUE(driver->advanceUntil(
            [&] { return driver->view("Reveal/Continue").require<OpacityGroup>().interactable(); }, 5.0));
        EXPECT_EQ(driver->text("Reveal/Title"), c.best);
        driver->tap("Reveal/Continue");
        driver->advance(1.0);
        EXPECT_EQ(driver->text("Summary/Header/Title"), c.opened);
        EXPECT_NE(driver->text("Summary/Header/Line").find(c.cards), std::string::npos)
            << driver->text("Summary/Header/Line");
        EXPECT_EQ(driver->text("Summary/Bar/Sell/Label"), c.sell);
    }
    Texts::setLanguage(prefs, "en");
}

// Each kind on the stack carries its name on the ribbon, as a single pack
// does before it opens.
TEST_F(OpenAllScreen, TheStackNamesItsKinds) {
    givePacks(folder.dir, {{"3", 2}, {"8", 1}});
    driver->scene("PackOpenAll");
    driver->advance(0.5);
    // Sets are compared because it does not matter which kind lies in front. They also catch two
    // ribbons with the same name, since the set would then hold one entry instead of two.
    const std::set<std::string> shown{driver->text("Intro/Stack/Front/Name"), driver->text("Intro/Stack/Second/Name")};
    const std::set<std::string> kinds{Texts::global().get("pack3_Name"), Texts::global().get("pack8_Name")};
    EXPECT_EQ(shown, kinds);
    EXPECT_FALSE(driver->visible("Intro/Stack/Third"));
}

// The summary's header holds its chips and hint line inside its own edge,
// one above the other, and the cards start below it.
TEST_F(OpenAllScreen, TheSummaryHeaderHoldsItsChipsAndHint) {
    givePacks(folder.dir, {{"3", 2}});
    driver->scene("PackOpenAll");
    driver->advance(0.5);
    driver->tap("Intro/Stack/Front");
    ASSERT_TRUE(driver->advanceUntil(
        [&] { return driver->view("Reveal/Continue").require<OpacityGroup>().interactable(); }, 5.0));
    driver->tap("Reveal/Continue");
    driver->advance(1.0);
    // World bounds put all four views in one coordinate space, although the chips and the hint are
    // children of the header and the cards are not.
    const Rect header = driver->view("Summary/Header").worldBounds();
    const Rect chips = driver->view("Summary/Header/Qualities").worldBounds();
    const Rect hint = driver->view("Summary/Header/Hint").worldBounds();
    const Rect cards = driver->view("Summary/Cards").worldBounds();
    auto inside = [](const Rect& inner, const Rect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.max().x <= outer.max().x &&
               inner.max().y <= outer.max().y;
    };
    EXPECT_TRUE(inside(chips, header));
    EXPECT_TRUE(inside(hint, header)) << "hint " << hint.y << ".." << hint.max().y << ", header " << header.y << ".."
                                      << header.max().y;
    // Either order passes, so the check demands a gap without fixing which of the two is on top.
    // Touching edges count as apart. The check on the cards works the same way.
    const bool apart = hint.max().y <= chips.y || chips.max().y <= hint.y;
    EXPECT_TRUE(apart) << "hint " << hint.y << ".." << hint.max().y << ", chips " << chips.y << ".." << chips.max().y;
    const bool below = cards.y >= header.max().y || cards.max().y <= header.y;
    EXPECT_TRUE(below) << "cards " << cards.y << ".." << cards.max().y << ", header " << header.y << ".."
                       << header.max().y;
}

TEST_F(OpenAllScreen, OpensTheTickedKindsRevealsTheBestAndSellsTheTickedSpares) {
    givePacks(folder.dir, {{"3", 2}, {"7", 1}, {"8", 3}});
    packs::openAllPacks.set("3,8");
    driver->scene("PackOpenAll");
    driver->advance(0.5);
    EXPECT_EQ(driver->text("Intro/Title"), "5 PACKS");
    driver->tap("Intro/Stack/Front");
    // Checked straight after the tap, with no frames run: the packs are opened and written before
    // the reveal plays, so leaving during the animation loses nothing.
    EXPECT_EQ(owned("3"), 0);
    EXPECT_EQ(owned("8"), 0);
    EXPECT_EQ(owned("7"), 1) << "not ticked, not opened";
    ASSERT_EQ(script().result().opened.size(), 5u);
    const packs::OpenAllSummary& s = script().summaryData();
    // Both ticked kinds deal six cards: 12 from the two "3"s and 18 from the three "8"s, 30 in
    // all.
    ASSERT_EQ(s.cards.size(), 2u * 6 + 3u * 6);
    ASSERT_TRUE(driver->advanceUntil([&] { return driver->view("Reveal/Continue").require<OpacityGroup>().interactable(); }, 5.0));
    EXPECT_EQ(driver->text("Reveal/Title"), "BEST OF 5 PACKS");
    driver->tap("Reveal/Continue");
    driver->advance(1.0);
    EXPECT_EQ(driver->text("Summary/Header/Title"), "5 PACKS OPENED");
    EXPECT_EQ(driver->view("Summary/Cards/Content").childCount(), static_cast<int>(s.cards.size()));

    // A card the club holds once cannot be ticked: its last copy stays.
    for (std::size_t i = 0; i < s.cards.size(); ++i)
        if (s.cards[i].card.quality != "gr" &&
            copies(data::playerKey(s.cards[i].card)) == 1) {
            // Card views are named by their index in the summary, so i addresses the view and the
            // data alike. Gold cards are left out of the search because SetUp already gave the
            // club two of each.
            driver->tap("Summary/Cards/Content/" + std::to_string(i));
            EXPECT_TRUE(script().ticked().empty()) << i;
            break;
        }
    // Every spare gold copy of the lot, then the sale's total before it.
    driver->tap("Summary/Header/Qualities/Content/gr");
    std::int64_t expected = 0;
    std::map<std::string, int> ticked;
    // The ticks are indexes into the summary's cards, one per copy. They are gathered into copies
    // per card key, and the price is added once for each copy.
    for (std::size_t i : script().ticked()) {
        ++ticked[data::playerKey(s.cards[i].card)];
        expected += market::salePrice(s.cards[i].card.value.valueOr(0));
    }
    ASSERT_FALSE(ticked.empty());
    // As many copies of a card as the lot holds, never the club's last.
    std::map<std::string, std::int64_t> before, inLot;
    for (const auto& c : s.cards)
        if (c.card.quality == "gr") ++inLot[data::playerKey(c.card)];
    for (const auto& [key, n] : inLot) {
        // Read before the sale, both for the limit here and for the check afterwards. With two
        // copies from SetUp and one drawn, the club holds 3 and min(1, 3 - 1) = 1 is ticked.
        before[key] = copies(key);
        EXPECT_EQ(ticked.count(key) ? ticked[key] : 0, std::min(n, before[key] - 1)) << key;
    }
    driver->tap("Summary/Bar/Sell");
    driver->advance(0.4);
    ASSERT_TRUE(driver->visible("Panels/SellPanel"));
    EXPECT_NE(driver->text("Panels/SellPanel/Body/Text").find(formatGrouped(expected)), std::string::npos)
        << driver->text("Panels/SellPanel/Body/Text");
    // One ticked card goes before the sale is confirmed: it is skipped.
    const std::string gone = ticked.begin()->first;
    {
        auto k = data::splitPlayerKey(gone);
        data::dbAccess db(folder.dir);
        db.OpenDB("saved20.db");
        // Removes the whole row, that is all copies, through a separate connection. The screen is
        // not told, so its ticks still include the card when the sale is confirmed.
        db.query("DELETE FROM savedPlayers WHERE ID = ? AND CLASSID = ?", {k.id, k.quality});
        db.CloseDB();
    }
    std::int64_t goneCoins = 0;
    // Adds up the ticked copies of the deleted card, which may be more than one. It has to run
    // before Confirm, because the ticks are empty after the sale.
    for (std::size_t i : script().ticked())
        if (data::playerKey(s.cards[i].card) == gone)
            goneCoins += market::salePrice(s.cards[i].card.value.valueOr(0));
    driver->tap("Panels/SellPanel/Body/Confirm");
    driver->advance(1.0);
    EXPECT_EQ(fx::clubBalanceIn(folder.dir), 1000 + expected - goneCoins);
    for (const auto& [key, n] : ticked)
        if (key != gone) {
            // The deleted card is left out because its row is gone, so it has no copies left
            // instead of the earlier number less those ticked.
            EXPECT_EQ(copies(key), before[key] - n) << key;
        }
    ASSERT_FALSE(driver->alerts().empty());
    EXPECT_NE(driver->alerts().back().find("no longer in your club"), std::string::npos) << driver->alerts().back();
    EXPECT_TRUE(script().ticked().empty());
}
