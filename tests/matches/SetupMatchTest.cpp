// The match set-up through the headless driver on a small catalogue: the
// weakest opponent and the strongest full squad come first, a squad with an
// empty slot is never offered, the own-squad list grows by pages of ten, the
// two steps and the back key, and the hand-over to the match.
#include "../support/HeadlessGame.h"
#include "MatchClub.h"
#include "cards/CardsSetup.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "matches/MatchesSetup.h"
#include "matches/setupMatchScript.h"
#include "platform/core/Journal.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "squads/SquadsSetup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tavrin {
namespace {

data::Record opponent(const std::string& name, int overall, const std::string& rewards) {
    data::Record r{data::Field(name), data::Field("4-4-2")};
    for (int i = 0; i < 11; ++i) r.push_back(std::to_string(12 + i) + ":gr");
    r.push_back(data::Field(std::to_string(overall)));
    r.push_back(data::Field(rewards));
    return r;
}

struct SetupFixture : test::HeadlessGame {
    data::fixture::Catalogue catalogue = data::fixture::Catalogue::standard();

    // `squads` full squads of overall 100 + i, and one with an empty slot.
    explicit SetupFixture(int squads) : HeadlessGame("tavrin-setup-") {
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        squads::registerControllers();
        matches::registerControllers();
        catalogue.presavedSquads = {opponent("Mid Table", 150, "co#1500"), opponent("Minnows", 120, "co#500"),
                                    opponent("Giants", 190, "co#9000")};
        start(DriverOptions{});
        standIns({"StartScene", "PlayMatch"});
        catalogue.write(dir);
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        std::vector<std::string> keys;
        for (int i = 1; i <= 11; ++i) keys.push_back(std::to_string(i) + ":gr");
        for (int i = 0; i < squads; ++i)
            EXPECT_EQ(db.InsertIntoSquadSave("Squad " + std::to_string(i), "4-4-2", keys, std::to_string(60 + i), "40"), 1);
        std::vector<std::string> ten(keys.begin(), keys.begin() + 10);
        EXPECT_EQ(db.InsertIntoSquadSave("Ten Men", "4-4-2", ten, "99", "99"), 1);
        db.CloseDB();
        test::holdCards(dir, 1, 11);
    }
    setupMatchScript& script() { return driver->root().get("Screen").require<setupMatchScript>(); }
    View& ownList() { return *driver->root().get("CanvasPanels/YourSquadPanel/Body/List").require<ScrollView>().content(); }
    int ownEntries() { return ownList().childCount() - 1; } // the loader is the first child
};

TEST(SetupMatch, WeakestOpponentAndStrongestFullSquadFirst) {
    SetupFixture f(3);
    Driver& d = *f.driver;
    d.scene("SetupMatch");
    d.advance(1);
    EXPECT_EQ(d.text("Header/Opponent/Name"), "Minnows");
    EXPECT_EQ(d.text("Rewards/Tiles/#0/Amount"), "500");
    // The opponents' badges: red below 150, orange to 174, green from 175.
    View& list = *d.root().get("CanvasPanels/OpponentPanel/Body/List").require<ScrollView>().content();
    ASSERT_EQ(list.childCount(), 3);
    const char* colours[] = {"#FF0000FF", "#FFA500FF", "#008000FF"};
    const char* names[] = {"Minnows", "Mid Table", "Giants"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.child(i)->child(0)->require<Label>().text(), names[i]);
        EXPECT_EQ(list.child(i)->child(1)->child(0)->require<Picture>().color().hex(), colours[i]) << names[i];
    }
    // "Ten Men" has an empty slot and the highest overall: never offered.
    ASSERT_EQ(f.ownEntries(), 3);
    EXPECT_EQ(f.ownList().child(1)->child(0)->require<Label>().text(), "Squad 2");
    d.tap("BottomMenu/StepOne/Choose");
    d.advance(0.5);
    d.tap("CanvasPanels/OpponentPanel/Body/List/Content/2");
    d.advance(0.5);
    EXPECT_EQ(d.text("Header/Opponent/Name"), "Giants");
    d.tap("BottomMenu/StepOne/Next");
    d.advance(1);
    EXPECT_EQ(d.text("Header/Yours/Name"), "Squad 2");
    EXPECT_FLOAT_EQ(d.root().get("Rewards/Tiles").require<OpacityGroup>().alpha(), 0.5f);
    // Back from step two keeps the opponent, its rewards at full opacity.
    d.back();
    d.advance(0.5);
    EXPECT_FALSE(f.script().isOpponentSelected);
    EXPECT_EQ(d.text("Header/Opponent/Name"), "Giants");
    EXPECT_EQ(d.text("Rewards/Tiles/#0/Amount"), "9,000");
    EXPECT_FLOAT_EQ(d.root().get("Rewards/Tiles").require<OpacityGroup>().alpha(), 1.f);
    // Through to the match: both names handed over, then the scene.
    d.tap("BottomMenu/StepOne/Next");
    d.advance(0.5);
    d.tap("BottomMenu/StepTwo/Play");
    d.advance(0.5);
    EXPECT_EQ(data::prefs::preloadSquad.get(), "Giants");
    EXPECT_EQ(data::prefs::yourSquad.get(), "Squad 2");
    EXPECT_EQ(journal::texts("scene").back(), "PlayMatch");
}

TEST(SetupMatch, TheBackKeyInStepOneLeaves) {
    SetupFixture f(1);
    Driver& d = *f.driver;
    d.scene("SetupMatch");
    d.advance(0.5);
    d.back();
    d.advance(0.5);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

TEST(SetupMatch, OwnSquadsLoadTenAtATime) {
    SetupFixture f(23);
    Driver& d = *f.driver;
    d.scene("SetupMatch");
    d.advance(0.5);
    d.tap("BottomMenu/StepOne/Next");
    d.tap("BottomMenu/StepTwo/Choose");
    d.advance(0.5);
    for (int expected : {10, 20, 23}) {
        EXPECT_EQ(f.ownEntries(), expected);
        d.drag("CanvasPanels/YourSquadPanel/Body/List", 0, 2500);
        d.advance(1.2);
    }
    EXPECT_EQ(f.ownEntries(), 23);
    EXPECT_EQ(f.ownList().child(1)->child(0)->require<Label>().text(), "Squad 22");
}

TEST(SetupMatch, NoFullSquadSaysSoAndNeverStartsAMatch) {
    SetupFixture f(0);
    Driver& d = *f.driver;
    d.scene("SetupMatch");
    d.advance(1);
    EXPECT_TRUE(d.visible("CanvasPanels/EmptyPanel/Body/Button"));
    EXPECT_EQ(d.text("CanvasPanels/EmptyPanel/Body/Text"),
              "You need at least one saved squad with all eleven players to play a match.");
    f.script().playMatch();
    d.advance(0.5);
    EXPECT_TRUE(journal::texts("scene").empty() || journal::texts("scene").back() == "SetupMatch");
    d.tap("CanvasPanels/EmptyPanel/Body/Button");
    d.advance(0.5);
    EXPECT_EQ(journal::texts("scene").back(), "StartScene");
}

// Without a full squad the panel offers the builder, and the back key
// leaves as return does: an empty set-up is never a dead end.
TEST(SetupMatch, WithoutAFullSquadTheWayOnIsTheBuilderOrBack) {
    struct Case {
        const char* how;
        const char* scene;
    };
    for (const Case& c : {Case{"builder", "SquadCreate"}, Case{"back key", "StartScene"}}) {
        SetupFixture f(0);
        Driver& d = *f.driver;
        d.scene("SetupMatch");
        d.advance(1);
        ASSERT_TRUE(d.visible("CanvasPanels/EmptyPanel/Body/Create")) << c.how;
        if (std::string(c.how) == "builder")
            d.tap("CanvasPanels/EmptyPanel/Body/Create");
        else
            d.back();
        d.advance(0.5);
        EXPECT_EQ(journal::texts("scene").back(), c.scene) << c.how;
    }
}

} // namespace
} // namespace tavrin
