// The pitch views every squad screen shares: slots and lines built from a
// formation row, the squad update written onto lines and cards, badges set
// at once and animated; and the builder's way with a formation the
// catalogue cannot read.
#include "SquadsFixture.h"

#include "cards/cardLoader.h"
#include "data/Sqlite.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "shell/lineObjectHolder.h"
#include "squads/SquadPitch.h"
#include "squads/cardChemistry.h"
#include "squads/squadCreateScript.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::SquadsFixture;

// Each test builds its own SquadsFixture, so the game, its data folder and its scene are fresh
// every time. The tests fill the empty Squad and Lines views through createPitch, and only then
// can place() put cards on the slots.
class PitchTest : public ::testing::Test {
protected:
    SquadsFixture s;
    // Links count slots from 0 while the slot views are named from 1, so link "0:2" joins the
    // views Squad/1 and Squad/3.
    squads::Formation formation = *squads::parseFormation(
        test::formationRow("4-4-2", {"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "ST"}, test::k442Links));

    void SetUp() override {
        // The keeper keeps the fixture's defaults (nation 14, club 10, league 13) and the back
        // gets others for all three, so a line between them has nothing in common. Both cards must
        // be added before write(), which saves the catalogue and puts them into the club.
        s.card("1", "gr", "Keeper", 80, "GK");
        s.card("2", "gr", "Back", 70, "CB", "27", "103", "31");
        s.write();
        // Lines and Squad have the same anchor and size, so a position means the same point in
        // both, and a line can start at its slot's own coordinates.
        s.sceneOf("PitchTest", R"(
<view path="Lines" anchor="center" size="900,1200"/>
<view path="Squad" anchor="center" size="900,1200"/>
<view path="Badge" size="200,100" picture="UI/white"/>
<view path="Badge/Fill" size="200,10" picture="UI/white" fill="horizontal"/>
<view path="Badge/Number" size="200,80" text=""/>)");
    }
    View& v(const std::string& path) { return s.driver->view(path); }
    // Puts a club card on a slot of a pitch that is already built. The slot number is the view's
    // name, counted from 1, and the key is "id:quality", such as "1:gr".
    View* place(int slot, const std::string& key) {
        View& slotView = v("Squad/" + std::to_string(slot));
        View* card = layout::instantiate("Prefabs/SmallCardPrefab", slotView);
        card->addComponent<cardChemistry>();
        card->require<cardLoader>().setSavedPlayerFromId(key);
        // Runs once the card hangs under the slot; the update test expects a filled slot's button
        // to be inactive and an empty slot's button to stay active.
        squads::syncSlotButton(slotView);
        return card;
    }
};

TEST_F(PitchTest, SlotsAndLinesFromTheFormation) {
    std::vector<std::string> pressed;
    auto slots = squads::createPitch(v("Squad"), v("Lines"), formation, squads::kMatchLineThickness,
                                     [&](View& slot) { pressed.push_back(slot.name()); });
    ASSERT_EQ(slots.size(), 11u);
    EXPECT_EQ(v("Squad").childCount(), 11);
    EXPECT_EQ(v("Squad/1").anchoredPosition(), (Vec2{0, -560}));
    EXPECT_EQ(v("Squad/11/Position").require<Label>().text(), "ST");
    EXPECT_EQ(v("Lines").childCount(), 17);

    // 0:2 runs from the keeper (0, -560) to the centre back, who stands
    // clear of the keeper's card at (-115, -324), not at its point -360.
    EXPECT_EQ(v("Squad/3").anchoredPosition(), (Vec2{-115, -324}));
    View& line = v("Lines/line-0:2");
    EXPECT_EQ(line.pivot(), (Vec2{0.f, 0.5f}));
    EXPECT_EQ(line.anchoredPosition(), (Vec2{0, -560}));
    EXPECT_NEAR(line.sizeDelta().x, std::hypot(115.f, 236.f), 1e-3);
    EXPECT_FLOAT_EQ(line.sizeDelta().y, 3.f);
    EXPECT_NEAR(line.rotation(), std::atan2(236.f, -115.f) * 180.f / 3.14159265f, 1e-3);
    auto& holder = line.require<lineObjectHolder>();
    EXPECT_EQ(holder.obj1.get(), slots[0]);
    EXPECT_EQ(holder.obj2.get(), slots[2]);

    s.driver->advance(0.5); // the pitch fades in
    s.driver->tap("Squad/4/Slot");
    EXPECT_EQ(pressed, (std::vector<std::string>{"4"}));

    // Built again: nothing of the first pitch is left.
    squads::createPitch(v("Squad"), v("Lines"), formation, squads::kLineThickness, {});
    s.driver->frame();
    EXPECT_EQ(v("Squad").childCount(), 11);
    EXPECT_EQ(v("Lines").childCount(), 17);
    EXPECT_FLOAT_EQ(v("Lines/line-0:2").sizeDelta().y, 5.f);
}

// Every formation the game ships, built as a pitch with a card in each
// slot: no card or position plate covers another card (the goalkeeper's
// card once sat under the centre back's), every slot stays inside the pitch,
// and the side's order up the pitch is the formation's.
TEST_F(PitchTest, NoCardCoversAnotherInAnyShippedFormation) {
    data::Connection info(paths::packaged() / "info20.db");
    data::Statement q(info, "SELECT * FROM formations");
    int formations = 0;
    while (q.step()) {
        const data::Record row = q.row();
        const std::string name = data::text(row, 0);
        std::optional<squads::Formation> f = squads::parseFormation(row);
        ASSERT_TRUE(f) << name;
        ++formations;
        auto slots = squads::createPitch(v("Squad"), v("Lines"), *f, squads::kMatchLineThickness, {});
        for (View* slot : slots)
            squads::placeCard(*slot, "Prefabs/SmallCardPrefab");
        s.driver->frame();
        const Rect pitch = v("Squad").worldBounds();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const Rect card = squads::cardInSlot(*slots[i])->worldBounds();
            const Rect plate = slots[i]->child(0)->worldBounds();
            EXPECT_TRUE(pitch.intersect(card) == card && pitch.intersect(plate) == plate)
                << name << " slot " << i + 1 << " leaves the pitch";
            for (std::size_t j = 0; j < slots.size(); ++j) {
                if (i == j)
                    continue;
                const Rect other = squads::cardInSlot(*slots[j])->worldBounds();
                EXPECT_FALSE(card.overlaps(other) && i < j) << name << ": cards " << i + 1 << " and " << j + 1;
                EXPECT_FALSE(plate.overlaps(other)) << name << ": plate " << i + 1 << " on card " << j + 1;
            }
            for (std::size_t j = 0; j < slots.size(); ++j) {
                if (f->slots[i].y < f->slots[j].y) {
                    EXPECT_LE(slots[i]->anchoredPosition().y, slots[j]->anchoredPosition().y)
                        << name << ": slot " << i + 1 << " passed slot " << j + 1;
                }
            }
        }
    }
    EXPECT_GE(formations, 10);
}

TEST_F(PitchTest, TheUpdateColoursLinesAndWritesEachCardsChemistry) {
    squads::createPitch(v("Squad"), v("Lines"), formation, squads::kLineThickness, {});
    // Views 1 and 3 are formation slots 0 and 2, the two ends of link 0:2. Both cards stand in
    // their own position, so each has a fit of 3.
    View* keeper = place(1, "1:gr");
    View* back = place(3, "2:gr");
    squads::SquadUpdate u = squads::updatePitch(v("Squad"), v("Lines"), formation);
    // Different club, nation and league: a red line of strength 0 that counts.
    auto& line = v("Lines/line-0:2").require<lineObjectHolder>();
    EXPECT_EQ(line.linkStrength, 0);
    EXPECT_EQ(v("Lines/line-0:2").require<Picture>().color(), (Color{1, 0, 0, 1}));
    // This line ends at the empty slot 4, and -1 marks it as not counted, unlike the 0 of a
    // counted line without a match.
    EXPECT_EQ(v("Lines/line-0:3").require<lineObjectHolder>().linkStrength, -1);
    // Each card has one counted line of strength 0, so its average is 0, and with a fit of 3 that
    // gives 4. The two cards together make the squad's 8.
    EXPECT_EQ(keeper->require<cardChemistry>().linkChem, 4);
    EXPECT_EQ(back->require<cardChemistry>().linkChem, 4);
    EXPECT_EQ(u.chemistry, 8);
    EXPECT_FALSE(v("Squad/1/Slot").activeSelf());
    EXPECT_TRUE(v("Squad/2/Slot").activeSelf());

    // The card's own recomputation agrees with the update.
    auto& chem = back->require<cardChemistry>();
    // The card's chemistry is overwritten with a value the rules do not give, so the 4 below can
    // only come from the new calculation.
    chem.linkChem = -7;
    chem.calculateIndividualChemistry(v("Lines"));
    EXPECT_EQ(chem.positionChem, 3);
    EXPECT_EQ(chem.linkChem, 4);
}

TEST_F(PitchTest, BadgesAtOnceAndAnimated) {
    // 79 is the highest value that is still orange; one more would turn the badge green.
    squads::setBadge(v("Badge"), 79);
    EXPECT_EQ(v("Badge/Number").require<Label>().text(), "79");
    EXPECT_FLOAT_EQ(v("Badge/Fill").require<Picture>().fillAmount(), 0.79f);
    EXPECT_EQ(v("Badge/Fill").require<Picture>().color(), (Color{1, 165 / 255.f, 0, 1}));

    squads::animateBadge(v("Badge"), 85);
    // The animation resets the badge in the call itself, before any frame has run: the bar is
    // empty and the number transparent. The bar is full after 0.5 seconds, the number opaque by
    // 0.85.
    EXPECT_FLOAT_EQ(v("Badge/Fill").require<Picture>().fillAmount(), 0.f);
    EXPECT_FLOAT_EQ(v("Badge/Number").require<Label>().color().a, 0.f);
    s.driver->advance(0.5);
    EXPECT_NEAR(v("Badge/Fill").require<Picture>().fillAmount(), 0.85f, 1e-4);
    s.driver->advance(0.35);
    EXPECT_FLOAT_EQ(v("Badge/Number").require<Label>().color().a, 1.f);
    EXPECT_EQ(v("Badge/Number").require<Label>().text(), "85");
    EXPECT_EQ(v("Badge/Fill").require<Picture>().color(), (Color{0, 128 / 255.f, 0, 1}));
}

TEST(BuilderFormations, AnUnreadableFormationIsLoggedAndTheBuilderUsesOneThatReads) {
    SquadsFixture s;
    // The layout preselects 4-4-2; here its links name a slot that does not exist.
    s.catalogue.formations.front().back() = "0:1/3:11";
    // Only the catalogue is written, since the builder needs no club cards to draw its pitch.
    s.write(false);
    // Cleared after the fixture has started the game, so the error found below comes from opening
    // the builder.
    log::clearJournal();
    s.driver->scene("SquadCreate");
    s.driver->advance(0.5);
    EXPECT_TRUE(log::journalContains("ERROR:Formation 4-4-2"));
    // 4-3-3 is the only other formation in the fixture's catalogue, and its pitch still gets all
    // eleven slots.
    EXPECT_EQ(s.driver->text("Header/Formation/Name"), "4-3-3");
    EXPECT_EQ(s.driver->view("Pitch/Squad").childCount(), 11);
}

} // namespace
} // namespace tavrin
