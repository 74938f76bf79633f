// Every challenge the game ships: its witness squad (the squad the content
// tool proved it with) meets every objective by the game's own rules, placed
// on the screen it makes the challenge submittable, and the solution finder
// solves it on a club that holds the witness cards among thousands of
// others. A club that cannot solve one is told which objective fails.
#include "ChallengesFixture.h"

#include "challenges/SbcFinder.h"
#include "challenges/SbcRules.h"
#include "challenges/sbcScript.h"
#include "squads/playerChooserScript.h"
#include "data/DatabaseInstall.h"
#include "data/catalogue/Validator.h"
#include "platform/core/Paths.h"
#include "cards/cardLoader.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Preferences.h"
#include "platform/view/Controls.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace challenges;

// Holds the shipped challenges, witness squads, formations and player cards, read from the
// packaged databases and shared by the tests below. Each challenge id becomes a case of its own,
// which parses its row and checks it three ways: the witness squad through evaluate(), the finder
// on a large club, and the real screen over a temporary copy of the databases. A separate test
// gives the finder a poor club and checks that the shortfall text names the failing objective.
struct Shipped {
    std::vector<data::SbcInfoRecord> infos;
    std::map<std::string, std::array<std::string, kSlots>> witnesses;
    data::RecordMap formations;
    std::map<std::string, data::PlayerRecord> cards; // by key, witness cards
    data::PlayerList filler;                         // other catalogue cards

    // Loaded on first use and kept for the whole run, so the cases do not read the databases
    // again. It is handed out const because all of them share it.
    static const Shipped& get() {
        static Shipped s = load();
        return s;
    }
    // The order matters: the witness squads have to be read before the players, since their keys
    // decide which cards are looked up.
    static Shipped load() {
        Shipped s;
        const fs::path dir = paths::packaged();
        data::Connection info(dir / "info20.db");
        {
            // The ids are cast so that they sort as numbers; as text, "10" would come before "2".
            data::Statement q(info, "SELECT * FROM sbcinfo ORDER BY CAST(id AS INTEGER)");
            while (q.step())
                s.infos.push_back(q.row());
        }
        {
            data::Statement q(info, std::string("SELECT * FROM ") + content::kWitnessTable);
            while (q.step()) {
                data::Record r = q.row();
                std::array<std::string, kSlots> keys;
                // Cell 0 is the challenge id, so slot i is in cell i + 1. An empty key means that
                // the witness leaves the slot empty.
                for (std::size_t i = 0; i < kSlots; ++i)
                    keys[i] = data::text(r, i + 1);
                s.witnesses[data::text(r, 0)] = keys;
            }
        }
        {
            data::Statement q(info, "SELECT * FROM formations");
            while (q.step()) {
                data::Record r = q.row();
                s.formations.insert(data::text(r, 0), r);
            }
        }
        data::Connection players(dir / "players20.db");
        for (const auto& [id, keys] : s.witnesses)
            for (const std::string& key : keys) {
                // A card used by several squads is fetched only once.
                if (key.empty() || s.cards.count(key))
                    continue;
                const auto colon = key.find(':');
                // The part after the colon names the table and the part before it is the ID, so
                // "57:rw" reads row 57 of table rw. A table name cannot be bound as a parameter
                // and is therefore quoted, while the ID is bound.
                data::Statement q(players, "SELECT * FROM " + data::quoteIdentifier(key.substr(colon + 1)) +
                                               " WHERE ID = ?");
                q.bind(1, data::SqlValue(key.substr(0, colon)));
                // A key without a row adds no entry; the tests check for the card before they use
                // it and so name the missing key.
                if (q.step())
                    s.cards[key] = data::decodePlayer(q.row());
            }
        // Only active cards of these six tables serve as filler. Witness cards may turn up here as
        // well, so bigClub() filters them out.
        for (const char* quality : {"bc", "br", "sc", "sr", "gc", "gr"}) {
            data::Statement q(players, std::string("SELECT * FROM ") + quality + " WHERE ISACTIVE = 1");
            while (q.step())
                s.filler.push_back(data::decodePlayer(q.row()));
        }
        return s;
    }
};

// A savedPlayers row: the catalogue row with a copy count.
data::PlayerRecord clubRow(const data::PlayerRecord& card, int copies) {
    // The copy count has to be the last cell, directly after the catalogue columns, as
    // decodePlayer() reads the cells by position.
    data::Record cells = data::encodePlayer(card);
    cells.push_back(std::to_string(copies));
    return data::decodePlayer(cells);
}

// The shipped challenges' ids, read without loading the rest, so each
// challenge is a case of its own.
std::vector<std::string> shippedIds() {
    // Called while the cases are being registered, before any test runs, so the packaged data must
    // already be reachable then.
    std::vector<std::string> ids;
    data::Connection info(paths::packaged() / "info20.db");
    data::Statement q(info, "SELECT id FROM sbcinfo ORDER BY CAST(id AS INTEGER)");
    while (q.step())
        ids.push_back(data::text(q.row(), 0));
    return ids;
}

class EveryShippedChallenge : public ::testing::TestWithParam<std::string> {
protected:
    static const data::SbcInfoRecord& info() {
        for (const auto& row : Shipped::get().infos)
            if (data::text(row, 0) == GetParam())
                return row;
        // The ids and the rows come from the same table, so this is reached only if the two reads
        // disagree.
        throw std::runtime_error("no challenge " + GetParam());
    }
};

TEST_P(EveryShippedChallenge, ItsWitnessMeetsEveryObjective) {
    const Shipped& s = Shipped::get();
    Challenge c = parseChallenge(info());
    auto formation = squads::formationNamed(s.formations, c.formation);
    ASSERT_TRUE(formation) << c.id;
    auto w = s.witnesses.find(c.id);
    ASSERT_NE(w, s.witnesses.end()) << c.id;
    std::array<SbcCard, kSlots> cards;
    // Slots without a card stay null. The pitch holds pointers into the cards array, whose fixed
    // size keeps them valid until evaluate() is done.
    SbcPitch pitch{};
    for (std::size_t i = 0; i < kSlots; ++i)
        if (!w->second[i].empty()) {
            ASSERT_TRUE(s.cards.count(w->second[i])) << c.id << " " << w->second[i];
            cards[i] = sbcCard(s.cards.at(w->second[i]));
            pitch[i] = &cards[i];
        }
    Evaluation e = evaluate(c, *formation, pitch);
    EXPECT_TRUE(e.submittable()) << "challenge " << c.id << ": " << e.solved << "/" << e.done.size();
}

// The club: two copies of every witness card and one of thousands of others.
data::PlayerList bigClub(std::size_t size) {
    const Shipped& s = Shipped::get();
    data::PlayerList club;
    // Two copies each, because the last copy of a player is never handed in.
    for (const auto& [key, card] : s.cards)
        club.push_back(clubRow(card, 2));
    // Taking every second card spreads the filler over more of the tables than the first few
    // thousand in a row would. The loop also ends when the filler runs out, which can leave the
    // club below the wanted size.
    for (std::size_t i = 0; club.size() < size && i < s.filler.size(); i += 2) {
        const std::string key = data::playerKey(s.filler[i]);
        if (!s.cards.count(key))
            club.push_back(clubRow(s.filler[i], 1));
    }
    return club;
}

TEST_P(EveryShippedChallenge, TheFinderSolvesItOnABigClub) {
    const Shipped& s = Shipped::get();
    // Built once for all cases, since copying thousands of rows for each challenge would be slow.
    // The size check after it catches a catalogue too small to fill the club.
    static const data::PlayerList club = bigClub(5000);
    ASSERT_GE(club.size(), 5000u);
    {
        Challenge c = parseChallenge(info());
        auto formation = squads::formationNamed(s.formations, c.formation);
        ASSERT_TRUE(formation);
        // Presets on the pitch, locked slots closed, the rest open.
        std::deque<SbcCard> presetCards;
        SbcPitch placed{};
        std::array<bool, kSlots> open;
        open.fill(true);
        for (const Preset& p : c.presets) {
            // Preset and locked slots are both closed to the finder, but only a preset with a
            // player puts a card on the pitch.
            open[static_cast<std::size_t>(p.slot)] = false;
            if (!p.locked()) {
                ASSERT_TRUE(s.cards.count(p.playerKey)) << c.id;
                // The pitch keeps the address of this element. A deque leaves its elements where
                // they are when it grows at the end; a vector could move them and leave the
                // earlier pointers dangling.
                presetCards.push_back(sbcCard(s.cards.at(p.playerKey)));
                placed[static_cast<std::size_t>(p.slot)] = &presetCards.back();
            }
        }
        FinderResult r = findSolution(c, *formation, placed, open, club);
        ASSERT_TRUE(r.found) << "challenge " << c.id << " after " << r.nodes << " squads, failing objective "
                             << (r.failing >= 0 ? c.objectives[static_cast<std::size_t>(r.failing)].key : "?");
        std::deque<SbcCard> chosen;
        SbcPitch pitch = placed;
        // A chosen value is an index into the club, and a negative one means that the finder put
        // nobody in the slot. The squad is rebuilt from these and evaluated again, so the test
        // does not rest on the finder's own word.
        for (std::size_t i = 0; i < kSlots; ++i)
            if (r.chosen[i] >= 0) {
                ASSERT_TRUE(open[i]) << c.id;
                chosen.push_back(sbcCard(club[static_cast<std::size_t>(r.chosen[i])]));
                pitch[i] = &chosen.back();
            }
        EXPECT_TRUE(evaluate(c, *formation, pitch).submittable()) << c.id;
    }
}

TEST(ShippedChallenges, AClubThatCannotSolveOneHearsWhichObjectiveFails) {
    const Shipped& s = Shipped::get();
    // Bronze cards only: the league and rating challenges cannot be met.
    data::PlayerList club;
    // Two copies of each, so that a failure comes from the kind of cards and not from having no
    // copy to spare.
    for (const auto& card : s.filler)
        if (card.quality == "bc" && club.size() < 300)
            club.push_back(clubRow(card, 2));
    int named = 0;
    for (const auto& row : s.infos) {
        Challenge c = parseChallenge(row);
        // Presets would need their own players placed first, so only challenges with a fully open
        // pitch are tried.
        if (!c.presets.empty())
            continue;
        auto formation = squads::formationNamed(s.formations, c.formation);
        std::array<bool, kSlots> open;
        open.fill(true);
        FinderResult r = findSolution(c, *formation, SbcPitch{}, open, club, 4000);
        // Some challenges may be solvable even with these cards; they have no shortfall to
        // describe.
        if (r.found)
            continue;
        ASSERT_GE(r.failing, 0) << c.id;
        // The two callbacks stand in for the screen's texts. Using the objective's key as its
        // label lets the check below look for that key in the message.
        const std::string text = describeShortfall(
            r, c, [](const Objective& o) { return o.key; }, [](const Objective&) { return std::string("Min"); });
        EXPECT_NE(text.find(c.objectives[static_cast<std::size_t>(r.failing)].key), std::string::npos) << text;
        ++named;
    }
    // Without this the test would pass even if every challenge had been skipped.
    EXPECT_GT(named, 0);
}

TEST_P(EveryShippedChallenge, ItsWitnessPlacedOnTheScreenMakesItSubmittable) {
    const Shipped& s = Shipped::get();
    test::ChallengesFixture f;
    // Takes the place of f.write(): the screen runs on the shipped databases, not on the fixture's
    // small catalogue.
    data::installPackagedDatabases(paths::packaged(), f.dir, Preferences::global(),
                                            data::applicationVersion());
    // Every witness card twice, so the chooser would offer each.
    {
        data::dbAccess db(f.dir);
        db.OpenDB("saved20.db");
        for (const auto& [key, card] : s.cards) {
            db.InsertIntoPlayerSave(card);
            db.InsertIntoPlayerSave(card);
        }
        db.CloseDB();
    }
    {
        const std::string id = GetParam();
        f.open(id);
        View& squad = f.driver->view("Pitch/Squad");
        auto& screen = f.driver->view("Screen").require<sbcScript>();
        const auto& keys = s.witnesses.at(id);
        for (int i = 0; i < kSlots; ++i) {
            const std::string& key = keys[static_cast<std::size_t>(i)];
            // Children count from 0 and so match the witness keys directly, unlike the view names,
            // which start at 1.
            View& slot = *squad.child(i);
            if (key.empty() || slot.childCount() > 2)
                continue; // left empty, or the preset already there
            // The chooser's hand-back with a card of that key.
            screen.slotPressed(slot);
            // The slot must be pressed first, because fillEmptySlot() is given only the card and
            // relies on the screen knowing which slot is waiting.
            f.driver->advance(0.6);
            // A temporary parent for a card built outside the chooser's list; it is destroyed once
            // the screen has taken the card.
            View* probe = f.driver->view("Background").createChild("probe");
            View* card = layout::instantiate("Prefabs/FullCardPrefab", *probe);
            card->require<cardLoader>().setPlayer(s.cards.at(key), true, false);
            screen.fillEmptySlot(*card);
            probe->destroy();
            // No listed card was tapped, so the test closes the chooser itself and lets it settle
            // before the next slot is pressed.
            screen.chooser().closePanel(0.0);
            f.driver->advance(0.6);
        }
        EXPECT_EQ(screen.objectiveSolvedNum, screen.objectiveNum) << "challenge " << id;
        EXPECT_TRUE(f.driver->view("BottomMenu/Submit").require<Button>().interactable()) << id;
    }
}

// Names each case after its id, such as "challenge60", so that a failure shows the challenge and
// one can be run by name.
INSTANTIATE_TEST_SUITE_P(Shipped, EveryShippedChallenge, ::testing::ValuesIn(shippedIds()),
                         [](const auto& p) { return "challenge" + p.param; });

} // namespace
} // namespace tavrin
