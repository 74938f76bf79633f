// The collection screen: its rules as tables, then the screen played through
// the headless driver on a small catalogue (quality, nation and club entries,
// the nation pages, the league panel, the card pages, the alert of an empty
// entry, the way back through the levels) and the start scene's ring against
// the screen's summary.
#include "../support/HeadlessGame.h"
#include "app/GameSetup.h"
#include "cards/cardLoader.h"
#include "collection/CollectionRules.h"
#include "collection/collectionCategoryHolder.h"
#include "collection/playerCollectionsScript.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "market/MarketRules.h"
#include "platform/core/Journal.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Preferences.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace tavrin::test {
namespace {

using collection::Entry;

// ---- rules ----

TEST(CollectionRules, BarsAndFiguresOfEntries) {
    // The text column shows when the left figure turns bold: only for a total above zero that has
    // been reached, so 40 of 40 and 41 of 40 are bold but 3 of 0 is not.
    struct Case {
        int current, max;
        float fill;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0.f, "0 / <b>0</b>"}, // a quality with an empty table: an empty bar
        {3, 0, 0.f, "3 / <b>0</b>"}, // cards the catalogue dropped
        {0, 40, 0.f, "0 / <b>40</b>"},
        {10, 40, 0.25f, "10 / <b>40</b>"},
        {40, 40, 1.f, "<b>40</b> / <b>40</b>"},
        {41, 40, 1.f, "<b>41</b> / <b>40</b>"},
        {1234, 15958, 1234.f / 15958.f, "1,234 / <b>15,958</b>"},
    };
    for (const auto& c : cases) {
        // The fill has to stay between 0 and 1: a zero total gives 0 instead of a division by
        // zero, and 41 of 40 is capped at 1.
        EXPECT_FLOAT_EQ(collection::fillFraction(c.current, c.max), c.fill) << c.current << "/" << c.max;
        EXPECT_EQ(collection::progressText(c.current, c.max), c.text);
    }
}

TEST(CollectionRules, NationPagesSkipTheFirstRowAndFollowTheTable) {
    // Both ends are included, so range(1, 24) holds 24 row numbers.
    auto range = [](std::size_t first, std::size_t last) {
        std::vector<std::size_t> v;
        for (std::size_t i = first; i <= last; ++i)
            v.push_back(i);
        return v;
    };
    // The second argument is an offset in table rows, not a page number. Offset 0 gives rows 1 to
    // 24 because row 0 is skipped, and offset 48 stops at 61, the last index of a 62-row table.
    EXPECT_EQ(collection::nationPageRows(62, 0), range(1, 24));
    EXPECT_EQ(collection::nationPageRows(62, 24), range(25, 48));
    EXPECT_EQ(collection::nationPageRows(62, 48), range(49, 61));
    EXPECT_TRUE(collection::nationPageRows(62, 72).empty());
    EXPECT_TRUE(collection::nationPageRows(1, 0).empty()); // only the unlisted row
    // A negative offset gives an empty page instead of wrapping round to a huge unsigned row
    // number.
    EXPECT_TRUE(collection::nationPageRows(62, -24).empty());
    // The page at offset 24 ends at row 48 and leaves rows 49 to 61, so there is more. The page at
    // offset 48 already reaches row 61.
    EXPECT_TRUE(collection::moreNationRows(62, 24));
    EXPECT_FALSE(collection::moreNationRows(62, 48));
    EXPECT_FALSE(collection::moreNationRows(25, 0)); // rows 1..24 are the whole table
    // One row more than the case above: row 25 lies past the first page, so a second page exists.
    EXPECT_TRUE(collection::moreNationRows(26, 0));
}

TEST(CollectionRules, ClubsAndLeaguesOfThePanel) {
    // The second field of a club is the id of its league, and that is what joins the two tables.
    // League 31 is inserted before 13 on purpose, so that a sorted result would differ from one in
    // table order.
    data::RecordMap clubs, leagues;
    clubs.insert("7", {"7", "13", "Harbor"});
    clubs.insert("3", {"3", "31", "Costa"});
    clubs.insert("9", {"9", "13", "Mill"});
    leagues.insert("31", {"31", "Liga Sur"});
    leagues.insert("13", {"13", "Premier North"});
    leagues.insert("50", {"50", "No clubs"});
    EXPECT_EQ(collection::clubsOfLeague(clubs, "13"), (std::vector<std::string>{"7", "9"}));
    EXPECT_TRUE(collection::clubsOfLeague(clubs, "50").empty());
    // League 50 drops out because no club names it, and the other two keep their insertion order,
    // 31 before 13.
    auto offered = collection::leaguesWithClubs(leagues, clubs);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(data::text(offered[0], 0), "31");
    EXPECT_EQ(data::text(offered[1], 0), "13");
}

// ---- the screen ----

constexpr const char* kEntries = "Selection/List/Content";
constexpr const char* kCards = "Players/List/Content";

// The order of calls matters: the constructor starts the driver but leaves the catalogue in
// memory, so a test may still change it. Then write() puts it in the data folder, hold() adds club
// cards to the saved database there, and open() shows the screen.
struct Collection : test::HeadlessGame {
    data::fixture::Catalogue catalogue = data::fixture::Catalogue::standard();

    explicit Collection(bool standIns = true) : HeadlessGame("tavrin-collection-") {
        app::registerControllers();
        // The first nation row is never listed, so here it is one with cards.
        catalogue.nations = {{"14", "Norland"}, {"27", "Sudria"}, {"60", "Emptyland"},
                             {"52", "Castavia"}};
        // This club belongs to league 13 but has no cards, so the club list must leave it out. The
        // quality added below has no cards either, yet must still be listed.
        catalogue.clubs.push_back({"4", "13", "Empty Rovers"});
        catalogue.qualities.push_back({"xx", "Unreleased", "5", "#00000000", "#FFFFFF", "#FFFFFF"});
        DriverOptions o;
        o.seed = 5;
        start(o);
        if (standIns)
            HeadlessGame::standIns({"StartScene"});
        data::prefs::lastDbUpdate.set(std::to_string(data::applicationVersion()));
        data::prefs::firstStartGame.set(true);
    }
    void write() { catalogue.write(dir); }
    // Puts the catalogue cards that pass `which` into the club, `copies` of each.
    template <class Pred> void hold(Pred which, int copies = 1) {
        // The predicate runs once per catalogue card, in catalogue order, so a counting predicate
        // can pick the first n cards. Copies are repeated inserts of the same record: three of
        // them show as a count of 3 on one card and still add only one to the progress figures.
        data::dbAccess db(dir);
        db.OpenDB(data::savedDb);
        for (const auto& c : catalogue.cards)
            if (which(c))
                for (int i = 0; i < copies; ++i)
                    db.InsertIntoPlayerSave(data::fixture::record(c));
        db.CloseDB();
    }
    void open() {
        driver->scene("PlayerCollections");
        driver->advance(0.5);
    }
    void category(const char* tile) {
        driver->tap(std::string("Categories/") + tile);
        driver->advance(0.5);
    }
    std::vector<std::string> names(const char* content) {
        // Destroyed children are skipped because they can still hang in the tree. EndlessImage is
        // the list's loader, which sits among the entries without being one.
        std::vector<std::string> out;
        for (const auto& c : driver->view(content).children())
            if (!c->destroyed() && c->name() != "EndlessImage")
                out.push_back(c->name());
        return out;
    }
    collectionCategoryHolder& holder(const std::string& id) {
        return driver->view(std::string(kEntries) + "/" + id).require<collectionCategoryHolder>();
    }
    float fill(const std::string& id) {
        return driver->view(std::string(kEntries) + "/" + id + "/Bar/Fill").require<Picture>().fillAmount();
    }
    // Returns the label's own string with its <b> tags, which the progress checks need in order to
    // see which figure is bold.
    std::string rawText(const std::string& path) { return driver->view(path).require<Label>().text(); }
    // Pulls a list past its end and lets the next page arrive.
    void pull(const std::string& list) {
        // The sizes are read afresh on each call because the content grows with every page that
        // arrives.
        View& l = driver->view(list);
        View& content = driver->view(list + "/Content");
        // The scroll offset at which the content's end meets the list's end. With a content 2000
        // high in a list 800 high it is 1200, and the pull starts at 1000.
        float end = content.size().y - l.size().y;
        content.setAnchoredPosition({0.f, end - 200.f});
        // One frame lets the new position take effect before the drag starts. The 900 units of the
        // drag are far more than the 200 left, so the list is pulled well past its end.
        driver->frame();
        driver->drag(list, 0.f, 900.f);
        driver->advance(1.2);
    }
    // The keys of the shown cards, in order.
    std::vector<std::string> cardKeys() {
        // A key joins id and quality, as in "4:ic", because ids repeat between qualities. Each
        // tile must already have its player loaded, since the pointer is dereferenced unchecked.
        std::vector<std::string> out;
        for (const auto& c : driver->view(kCards).children())
            if (!c->destroyed() && c->name() != "EndlessImage")
                out.push_back(data::playerKey(*c->require<cardLoader>().currentPlayer));
        return out;
    }
};

TEST(PlayerCollections, QualityEntriesListEveryQualityWithItsBar) {
    Collection s;
    s.write();
    s.hold([](const auto& c) { return c.quality == "ic"; });                     // all 4
    s.hold([](const auto& c) { return c.quality == "gr" && c.rating < 70; }, 2); // 19 of 40
    s.open();
    // 4 icons and 19 gr cards make 23. The gr cards are held twice, but the summary counts
    // different cards, not copies.
    EXPECT_EQ(s.driver->text("Categories/Summary/Figures"), "23 / 65");
    s.category("Qualities");
    // The entries keep the table order, with "xx" last because the fixture appends it. Qualities
    // without any held card stay in the list.
    EXPECT_EQ(s.names(kEntries), (std::vector<std::string>{"gr", "gc", "gi", "ic", "ts", "xx"}));
    EXPECT_EQ(s.driver->text("Selection/Title"), "Qualities");

    EXPECT_EQ(s.rawText(std::string(kEntries) + "/ic/Count"), "<b>4</b> / <b>4</b>");
    EXPECT_FLOAT_EQ(s.fill("ic"), 1.f);
    EXPECT_TRUE(s.driver->visible(std::string(kEntries) + "/ic/Done"));
    EXPECT_EQ(s.rawText(std::string(kEntries) + "/gr/Count"), "19 / <b>40</b>");
    EXPECT_FLOAT_EQ(s.fill("gr"), 19.f / 40.f);
    EXPECT_FALSE(s.driver->view(std::string(kEntries) + "/gr/Done").activeSelf());
    // A quality whose table is empty: listed, with an empty bar.
    EXPECT_EQ(s.rawText(std::string(kEntries) + "/xx/Count"), "0 / <b>0</b>");
    EXPECT_FLOAT_EQ(s.fill("xx"), 0.f);
    EXPECT_EQ(s.holder("xx").categoryName, "Unreleased");
}

TEST(PlayerCollections, AnEmptyEntryAnswersWithTheAlertAndStays) {
    // Nothing is held here, so the club has no card of any quality and a tap on an entry must not
    // open the cards level.
    Collection s;
    s.write();
    s.open();
    s.category("Qualities");
    s.driver->tap(std::string(kEntries) + "/gi");
    s.driver->advance(0.5);
    EXPECT_EQ(s.driver->alerts().back(), "Alert | You have no players from this category yet.");
    EXPECT_TRUE(s.driver->visible(std::string(kEntries) + "/gi"));
    EXPECT_FALSE(s.driver->view("Players").activeSelf());
}

TEST(PlayerCollections, NationEntriesLeaveOutTheFirstRowAndNationsWithoutCards) {
    Collection s;
    s.write();
    // The entries below depend on which nations have catalogue cards, not on which cards the club
    // holds: 27 is listed although none of its cards are held.
    s.hold([](const auto& c) { return c.quality == "gc"; });
    s.open();
    s.category("Nations");
    // Norland (first row) has cards but is never listed; Emptyland has none.
    EXPECT_EQ(s.names(kEntries), (std::vector<std::string>{"27", "52"}));
    // gc cards: nation 52 for ids 3, 6, 9, 12; 27 holds gr cards only.
    EXPECT_EQ(s.rawText(std::string(kEntries) + "/52/Count"), "4 / <b>8</b>");
    EXPECT_EQ(s.rawText(std::string(kEntries) + "/27/Count"), "0 / <b>20</b>");
    EXPECT_EQ(s.driver->text(std::string(kEntries) + "/52/Name"), "Castavia");
}

// Sixty nations; the cards go to every second one.
void sixtyNations(Collection& s, int firstWithCards = 0, int step = 2) {
    // Row i gets the id 100 + i, so an expected id tells its table row: "148" is row 48. This has
    // to run before write(), because it only changes the catalogue in memory.
    s.catalogue.nations.clear();
    for (int i = 0; i < 60; ++i)
        s.catalogue.nations.push_back({std::to_string(100 + i), "Nation " + std::to_string(i)});
    // k numbers the cards and the modulo wraps them round the rows. With the defaults card 29
    // lands on row 58 and card 30 on row 0 again, so odd rows stay empty. With 30 and 1 the cards
    // go to rows 30 to 59 in turn. firstWithCards must stay below 60, or the modulo would divide
    // by zero.
    int k = 0;
    for (auto& c : s.catalogue.cards)
        c.nation = std::to_string(100 + firstWithCards + (k++ * step) % (60 - firstWithCards));
}

TEST(PlayerCollections, NationsComeInPagesOfTwentyFourTableRows) {
    Collection s;
    sixtyNations(s);
    s.write();
    s.open();
    s.category("Nations");
    // Steps by two from the first row to the last, to match the rows that received cards: ids(2,
    // 24) is "102", "104" and so on up to "124", twelve ids.
    auto ids = [](int first, int last) {
        std::vector<std::string> v;
        for (int i = first; i <= last; i += 2)
            v.push_back(std::to_string(100 + i));
        return v;
    };
    // Rows 1..24: the even ones have cards.
    EXPECT_EQ(s.names(kEntries), ids(2, 24));
    s.pull("Selection/List");
    // The new page must be added after the entries already shown, so the expected list is the
    // first page followed by the second.
    auto two = ids(2, 24);
    for (auto& id : ids(26, 48))
        two.push_back(id);
    EXPECT_EQ(s.names(kEntries), two);
    // The third page has only rows 49 to 59 left, which adds 50 to 58.
    s.pull("Selection/List");
    s.pull("Selection/List"); // past the table's end nothing more comes
    EXPECT_EQ(s.names(kEntries), ids(2, 58));
}

TEST(PlayerCollections, APageThinnedOutByNationsWithoutCardsIsFollowedAtOnce) {
    Collection s;
    sixtyNations(s, 30, 1); // only rows 30..59 have cards
    s.write();
    s.open();
    s.category("Nations");
    // Rows 1..24 give nothing, so rows 25..48 come too and fill the view.
    auto names = s.names(kEntries);
    // Stops the test here if the list is empty, since front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "130");
    // Row 48 ends the second page. Rows 49 to 59 have cards as well, so a last entry of "148"
    // shows that loading stopped once the view was full.
    EXPECT_EQ(names.back(), "148");
}

TEST(PlayerCollections, ClubsOfOneLeagueAtATimeStartingWithLeague13) {
    Collection s;
    s.write();
    s.hold([](const auto& c) { return c.quality == "gr"; });
    s.open();
    s.category("Clubs");
    // The club list offers the league button and the one-level Back. BackAll is hidden here,
    // whereas the list of qualities shows it, as the back test below relies on.
    EXPECT_TRUE(s.driver->visible("BottomMenu/League"));
    EXPECT_TRUE(s.driver->visible("BottomMenu/Back"));
    EXPECT_FALSE(s.driver->view("BottomMenu/BackAll").activeSelf());
    EXPECT_EQ(s.driver->text("BottomMenu/League/Name"), "Premier North");
    // League 13: clubs 1 and 2 (Empty Rovers has no catalogue cards).
    EXPECT_EQ(s.names(kEntries), (std::vector<std::string>{"1", "2"}));

    s.driver->tap("BottomMenu/League");
    s.driver->advance(0.3);
    EXPECT_EQ(s.names("CanvasPanels/ChooseLeaguePanel/Body/List/Content"),
              (std::vector<std::string>{"13", "31"}));
    s.driver->tap("CanvasPanels/ChooseLeaguePanel/Body/List/Content/31");
    s.driver->advance(0.5);
    EXPECT_FALSE(s.driver->view("CanvasPanels/ChooseLeaguePanel").activeSelf());
    // Choosing a league replaces the entries: clubs 1 and 2 are gone instead of being joined by
    // club 3.
    EXPECT_EQ(s.names(kEntries), (std::vector<std::string>{"3"}));
    EXPECT_EQ(s.driver->text(std::string(kEntries) + "/3/Name"), "Real Costa");
    EXPECT_EQ(s.driver->text("BottomMenu/League/Name"), "Liga Sur");
}

TEST(PlayerCollections, CardsOfAnEntryComeTwelveAPageBestFirstWithCounts) {
    Collection s;
    s.write();
    // Nation 52: gc 3, 6, 9, 12 (worth 2) and the four icons (worth 6).
    // Every gr card of nation 27 (20 cards, all worth 3, many ratings alike).
    s.hold([](const auto& c) { return c.nation == "52"; }, 3);
    s.hold([](const auto& c) { return c.quality == "gr" && c.nation == "27"; });
    s.open();
    s.category("Nations");
    s.driver->tap(std::string(kEntries) + "/52");
    s.driver->advance(0.5);
    EXPECT_EQ(s.driver->text("Players/Name"), "Castavia");
    EXPECT_EQ(s.rawText("Players/Progress"), "<b>8</b> / <b>8</b>");
    // The icons, worth 6, come before the gc cards, worth 2, and ids run downwards within both
    // groups.
    EXPECT_EQ(s.cardKeys(), (std::vector<std::string>{"4:ic", "3:ic", "2:ic", "1:ic", "12:gc",
                                                      "9:gc", "6:gc", "3:gc"}));
    // "#1" addresses a child by position instead of by name, and here it leads to the first card
    // shown.
    EXPECT_EQ(s.driver->text(std::string(kCards) + "/#1/Count/Text"), "3");

    s.driver->back();
    s.driver->advance(0.5);
    // Cards of the last entry must be gone before another is opened, or nation 27 would show them
    // among its own.
    EXPECT_EQ(s.driver->view(kCards).childCount(), 1); // cleared but for the loader
    s.driver->tap(std::string(kEntries) + "/27");
    s.driver->advance(0.5);
    EXPECT_EQ(s.rawText("Players/Progress"), "<b>20</b> / <b>20</b>");
    // The first page stops at twelve of the twenty cards. The pull below brings the remaining
    // eight.
    EXPECT_EQ(s.cardKeys().size(), 12u);
    s.pull("Players/List");
    auto keys = s.cardKeys();
    ASSERT_EQ(keys.size(), 20u);
    // Each card once, however many share a rating, best rating first.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 20u);
    std::vector<int> ratings;
    for (const auto& c : s.driver->view(kCards).children())
        if (c->name() != "EndlessImage")
            ratings.push_back(std::stoi(c->require<cardLoader>().Rating));
    // Sorted when read from the back means the ratings never rise from first to last. Equal
    // neighbours are allowed.
    EXPECT_TRUE(std::is_sorted(ratings.rbegin(), ratings.rend()));
}

TEST(PlayerCollections, BackStepsThroughTheLevelsAndWaitsWhileAPanelIsShown) {
    Collection s;
    s.write();
    s.hold([](const auto& c) { return c.quality == "ic"; });
    s.open();
    s.category("Qualities");
    s.driver->tap(std::string(kEntries) + "/ic");
    s.driver->advance(0.5);
    // The reference is kept for the whole walk through the levels, because they are panels of one
    // scene and the script stays the same.
    auto& script = s.driver->view("Screen").require<playerCollectionsScript>();
    EXPECT_EQ(script.level(), playerCollectionsScript::Level::Players);
    EXPECT_FALSE(s.driver->view("Selection").activeSelf());

    s.driver->tap(std::string(kCards) + "/#1");
    s.driver->advance(0.3);
    ASSERT_TRUE(s.driver->visible("CanvasPanels/ZoomPlayerPanel/Card"));
    EXPECT_EQ(s.driver->view("CanvasPanels/ZoomPlayerPanel/Card").require<cardLoader>().Name,
              "Ic Legend 4");
    // While the close-up is shown, back belongs to it, so the level must still be Players
    // afterwards.
    s.driver->back(); // closes the close-up only
    s.driver->advance(0.5);
    EXPECT_EQ(script.level(), playerCollectionsScript::Level::Players);
    EXPECT_FALSE(s.driver->view("CanvasPanels/ZoomPlayerPanel").activeSelf());

    s.driver->back();
    s.driver->advance(0.1); // mid-fade: a second press waits for the level
    // If this press counted as well, the two would go from Players through Selection to
    // Categories. The check for Selection below proves that only one level was left.
    s.driver->back();
    s.driver->advance(0.5);
    EXPECT_EQ(script.level(), playerCollectionsScript::Level::Selection);
    EXPECT_TRUE(s.driver->visible(std::string(kEntries) + "/ic"));
    EXPECT_FALSE(s.driver->view("Players").activeSelf());
    s.driver->tap("BottomMenu/BackAll");
    s.driver->advance(0.5);
    EXPECT_EQ(script.level(), playerCollectionsScript::Level::Categories);
    // The one remaining child is the loader: going back to the categories empties the entry list.
    EXPECT_EQ(s.driver->view(kEntries).childCount(), 1);
    EXPECT_FALSE(s.driver->view("BottomMenu").activeSelf());
    // At the top level there is nothing left to step back to, so back leaves the screen. The
    // journal's last scene entry shows where it went.
    s.driver->back();
    s.driver->frame();
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

TEST(PlayerCollections, TheStartRingShowsTheSummarysPercentage) {
    Collection s(false);
    Settings::global().set("networkUnreachable", true);
    s.write();
    // 23 of 65 cards: 35.38 %.
    int n = 0;
    // The counter is captured by reference and raised on each call, so the first 23 catalogue
    // cards pass, whatever their quality.
    s.hold([&n](const auto&) { return n++ < 23; });
    s.driver->scene("StartScene");
    s.driver->advance(3.0);
    const std::string ring = s.driver->text("Progress/Collection/RingHolder/Percent");
    EXPECT_EQ(ring, "35%");
    s.driver->scene("PlayerCollections");
    s.driver->advance(0.5);
    // Compared with the text read from the start scene, not with a second literal, so the two
    // screens must agree with each other.
    EXPECT_EQ(s.driver->text("Categories/Summary/Ring/Percent"), ring);
    EXPECT_EQ(s.driver->text("Categories/Summary/Figures"), "23 / 65");
    // The settings are global and would carry the unreachable network into later tests. The checks
    // above are EXPECTs, so a failed one does not skip this line.
    Settings::global().clear();
}

} // namespace
} // namespace tavrin::test

namespace tavrin::test {
namespace {

// The quick-sale bar speaks the player's language, before and after a tick.
TEST(PlayerCollections, TheSaleBarSpeaksThePlayersLanguage) {
    struct Case {
        const char* language;
        const char* sellNone;
        const char* spares;
        const char* untick;
        const char* sellPrefix;
    };
    const Case cases[] = {
        {"de", "KARTEN ZUM VERKAUF ANTIPPEN", "DOPPELTE ABHAKEN", "ALLE ABWÄHLEN", "VERKAUFEN: "},
        {"es", "MARCA CARTAS PARA VENDER", "MARCAR REPETIDAS", "DESMARCAR TODO", "VENDER "},
    };
    MemoryPreferences prefs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The language is set before the game is built, so the screen creates its labels in that
        // language from the start.
        ASSERT_TRUE(Texts::setLanguage(prefs, c.language));
        Collection s;
        s.write();
        // Two copies of each card leave one to spare, which gives the Spares button something to
        // tick.
        s.hold([](const data::fixture::Card& card) { return card.quality == "gr"; }, 2);
        s.open();
        s.category("Qualities");
        s.driver->tap(std::string(kEntries) + "/gr");
        s.driver->advance(0.5);
        EXPECT_EQ(s.driver->text("Players/Sale/Sell/Label"), c.sellNone);
        EXPECT_EQ(s.driver->text("Players/Sale/Spares/Label"), c.spares);
        s.driver->tap("Players/Sale/Spares");
        EXPECT_EQ(s.driver->text("Players/Sale/Spares/Label"), c.untick);
        // rfind with position 0 can only match at the very start, so this is a prefix check. The
        // amount after the prefix depends on the catalogue and is left open here.
        EXPECT_EQ(s.driver->text("Players/Sale/Sell/Label").rfind(c.sellPrefix, 0), 0u)
            << s.driver->text("Players/Sale/Sell/Label");
    }
    // The chosen language outlives the test, and other tests compare English labels such as "TICK
    // CARDS TO SELL".
    Texts::setLanguage(prefs, "en");
}

// Quick sale from a quality's cards: "Spares" ticks every spare copy of the
// quality (its later pages too), a tap changes one card's ticks, the sale
// pays the single sales' sum and leaves one copy of each card.
TEST(PlayerCollections, SpareCopiesOfAQualityAreTickedAndSoldTogether) {
    Collection s;
    s.write();
    // gr 1..39 are active (three copies each); gr 40 is inactive.
    s.hold([](const data::fixture::Card& c) { return c.quality == "gr"; }, 3);
    s.hold([](const data::fixture::Card& c) { return c.quality == "gc"; }, 2);
    data::fixture::setClubBalance(s.dir, 1000);
    s.open();
    s.category("Qualities");
    s.driver->tap(std::string(kEntries) + "/gr");
    s.driver->advance(0.5);
    EXPECT_EQ(s.driver->text("Players/Sale/Sell/Label"), "TICK CARDS TO SELL");
    auto& script = *dynamic_cast<playerCollectionsScript*>(findController(s.driver->root(), "playerCollectionsScript"));
    s.driver->tap("Players/Sale/Spares");
    // The map holds one entry per ticked card, from its key to the number of copies ticked. Only
    // twelve cards are on the first page, so 39 entries mean the ticks do not depend on what is
    // loaded.
    ASSERT_EQ(script.saleTicks().size(), 39u) << "every active gr card, past the first page";
    // Of three copies one stays in the club, so two of each active card are sold, each at the
    // price of a single sale.
    std::int64_t expected = 0;
    for (const auto& c : s.catalogue.cards)
        if (c.quality == "gr" && c.active) expected += 2 * market::salePrice(c.value);
    // One card taken back to a single tick: a tap adds one past the spares,
    // which unticks it, and the next tap ticks one copy.
    const std::string first = s.names(kCards).front();
    // The ticks of this card go from 2 to 0 with the first tap and to 1 with the second. Tiles are
    // named by card id, so the key needs the quality added.
    s.driver->tap(std::string(kCards) + "/" + first);
    s.driver->tap(std::string(kCards) + "/" + first);
    const std::string firstKey = first + ":gr";
    ASSERT_EQ(script.saleTicks().at(firstKey), 1);
    // Finds the catalogue card behind the tile for its value. The pointer leads into the
    // catalogue's own list, which must not change while it is in use.
    const auto* firstCard = [&]() -> const data::fixture::Card* {
        for (const auto& c : s.catalogue.cards)
            if (c.quality == "gr" && c.id == first) return &c;
        return nullptr;
    }();
    ASSERT_NE(firstCard, nullptr);
    // One copy of this card is sold instead of two, so the sum drops by one sale price.
    expected -= market::salePrice(firstCard->value);
    EXPECT_NE(s.driver->text("Players/Sale/Sell/Label").find(formatGrouped(expected)), std::string::npos)
        << s.driver->text("Players/Sale/Sell/Label");

    s.driver->tap("Players/Sale/Sell");
    s.driver->advance(0.4);
    ASSERT_TRUE(s.driver->visible("CanvasPanels/SellPanel"));
    EXPECT_NE(s.driver->text("CanvasPanels/SellPanel/Body/Text").find(formatGrouped(expected)), std::string::npos);
    s.driver->tap("CanvasPanels/SellPanel/Body/Confirm");
    s.driver->advance(0.6);
    // The club started with 1000, so the balance must rise by exactly the sum that the button and
    // the panel announced.
    EXPECT_EQ(data::fixture::clubBalanceIn(s.dir), 1000 + expected);
    auto rows = s.sql("saved20.db", "SELECT ID, CLASSID, COUNT FROM savedPlayers ORDER BY CLASSID, ID");
    for (const auto& r : rows) {
        const std::string id = data::text(r, 0), q = data::text(r, 1), n = data::text(r, 2);
        // The quality is tested first because ids repeat: a gc card may share its id with the
        // tapped gr card. For gr cards the rest is three copies less the ticks: 3 - 2 = 1, and 3 -
        // 1 = 2 for the tapped one.
        if (q == "gc") EXPECT_EQ(n, "2") << "another quality: " << id;
        else if (id == "40") EXPECT_EQ(n, "3") << "inactive";
        else if (id == first) EXPECT_EQ(n, "2") << "one copy of it ticked";
        else EXPECT_EQ(n, "1") << id;
    }
    // The sale must clear the ticks, or the bar would go on offering copies that are already sold.
    EXPECT_TRUE(script.saleTicks().empty());
    EXPECT_EQ(s.driver->text("Players/Sale/Sell/Label"), "TICK CARDS TO SELL");
}

} // namespace
} // namespace tavrin::test
