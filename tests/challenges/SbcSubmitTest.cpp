// Paying a solved challenge and a completed group on a small club file: all
// of it (record, reward, cards) or none of it.
#include "challenges/SbcSubmit.h"

#include "ChallengesFixture.h"
#include "data/ClubLedger.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tavrin::challenges {
namespace {

namespace fs = std::filesystem;
using data::fixture::Catalogue;

using test::textRow;

// Gives each test its own directory of database files, so tests share no club state. The reading
// helpers open connections of their own, apart from the one handed to the submission, so they see
// what reached the file rather than what a call returned.
class SbcSubmit : public ::testing::Test {
protected:
    // The databases are written first, then the balance and the cards are put into them. Tests
    // build their figures on this start: 1000 coins, two copies of 1:gr and one of 2:gr.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tavrin-sbcsubmit-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        Catalogue c = Catalogue::standard();
        c.sbc.push_back(textRow({"21", "r#daily", "Daily", "Again and again", "3", "", "co#10"}));
        // Challenge 60 belongs to group 21 through its sixth field. Its reward holds two parts:
        // 300 coins and one pack with id 3.
        c.sbc.push_back(textRow({"60", "r#daily", "Daily squad", "Any eleven", "", "21", "co#300/pa#3:1"}));
        c.write(dir);
        data::fixture::setClubBalance(dir, 1000);
        own("1:gr", 2);
        own("2:gr", 1);
    }
    void TearDown() override {
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void own(const std::string& key, int count) { test::ownCopies(dir, key, count); }
    // Returns the first column of the first row. "none" stands for no row at all, which keeps a
    // missing row apart from a stored 0.
    std::string one(const std::string& sql) {
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        auto rows = db.query(sql);
        db.CloseDB();
        return rows.empty() ? "none" : data::text(rows[0], 0);
    }
    std::string copies(const std::string& id) {
        return one("SELECT COUNT FROM savedPlayers WHERE ID = " + id + " AND CLASSID = 'gr'");
    }
    // Everything a submission may touch, as one text.
    std::string club() {
        // Two equal texts mean nothing moved. In SQL a NULL operand makes the whole chain NULL,
        // and group_concat over no rows is NULL, so the club must hold at least one card for this
        // comparison to tell anything.
        return one("SELECT (SELECT balance FROM club) || '|' || (SELECT COUNT(*) FROM ledger) || '|' || "
                   "(SELECT group_concat(ID || 'x' || COUNT) FROM savedPlayers) || '|' || "
                   "(SELECT COUNT(*) FROM savedSBC) || '|' || (SELECT COUNT(*) FROM savedMyPacks) || '|' || "
                   "(SELECT COUNT(*) FROM clubLog)");
    }
    data::SbcRecord sbc(const std::string& id) {
        data::dbAccess db(dir);
        db.OpenDB("info20.db");
        data::SbcRecord r = db.getChoosenSbcSelection(id);
        db.CloseDB();
        return r;
    }
    bool ledgerBalanced() {
        data::Connection saved(dir / "saved20.db");
        return data::checkLedger(saved).ok();
    }

    fs::path dir;
};

TEST_F(SbcSubmit, RecordsGrantsAndTakesOneCopyOfEachCard) {
    data::dbAccess db(dir);
    SubmitResult r = submitChallenge(db, sbc("3"), {"1:gr", "2:gr"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.recorded);
    ASSERT_EQ(r.granted.size(), 2u);
    EXPECT_EQ(one("SELECT id || ',' || Category || ',' || SubCategory FROM savedSBC"), "3,,2");
    // 1000 coins at the start plus the 5000 of the reward.
    EXPECT_EQ(one("SELECT balance FROM club"), "6000");
    EXPECT_EQ(one("SELECT COUNT FROM savedMyPacks WHERE ID = 3"), "1");
    EXPECT_EQ(copies("1"), "1");    // two copies: one left
    EXPECT_EQ(copies("2"), "none"); // the last copy takes its row
    // Both cards go into one log row as a single change of -2.
    EXPECT_EQ(one("SELECT cards FROM clubLog WHERE reason = 'challenge 3'"), "-2");
    EXPECT_EQ(one("SELECT paidFor FROM ledger WHERE reason = 'challenge reward'"), "challenge 3: co#5000");
    EXPECT_TRUE(ledgerBalanced());
}

// Each case compares the club before and after the refused call. The card named twice is 1:gr, of
// which the club owns two copies, so that refusal comes from the repeated key and not from a
// shortage.
TEST_F(SbcSubmit, RefusalsChangeNothing) {
    struct Case {
        std::string what;
        std::string sbcId;
        std::vector<std::string> keys;
        std::string error;
    } cases[] = {
        {"a card not in the club", "3", {"1:gr", "7:gr"}, "7:gr is no longer in the club"},
        {"a card named twice", "3", {"1:gr", "1:gr"}, "named twice"},
        {"no such challenge", "999", {}, "no challenge"},
    };
    for (const Case& c : cases) {
        const std::string before = club();
        data::dbAccess db(dir);
        SubmitResult r = submitChallenge(db, sbc(c.sbcId), c.keys);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
        EXPECT_TRUE(r.granted.empty()) << c.what;
        EXPECT_EQ(club(), before) << c.what;
    }
    // Solved once, then refused: the reward is paid once.
    data::dbAccess db(dir);
    // Solved without handing in cards, so both copies of 1:gr are still there. The second attempt
    // can then fail only because the challenge is already solved.
    ASSERT_TRUE(submitChallenge(db, sbc("3"), {}).ok);
    const std::string solved = club();
    SubmitResult again = submitChallenge(db, sbc("3"), {"1:gr"});
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.error.find("already solved"), std::string::npos) << again.error;
    EXPECT_EQ(club(), solved);
}

TEST_F(SbcSubmit, AFailureHalfWayRollsEverythingBack) {
    // The club file refuses to lose the second card, after the record and
    // the first card's copy were written.
    {
        // The trigger is stored in the database file, so it also acts on the connection the
        // submission uses. It fires for 2:gr, whose last copy deletes its row, and not for 1:gr,
        // which only drops from 2 to 1. ABORT undoes just the failing statement, so the earlier
        // writes go back only if the submission rolls back its transaction.
        data::Connection saved(dir / "saved20.db");
        saved.exec("CREATE TRIGGER noDelete BEFORE DELETE ON savedPlayers BEGIN "
                   "SELECT RAISE(ABORT, 'disk says no'); END");
    }
    const std::string before = club();
    data::dbAccess db(dir);
    SubmitResult r = submitChallenge(db, sbc("3"), {"1:gr", "2:gr"});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("disk says no"), std::string::npos) << r.error;
    EXPECT_EQ(club(), before);
    EXPECT_EQ(copies("1"), "2");
}

// Two rounds pay 300 coins and one pack each: 1000 + 2 * 300 = 1600 coins and two packs, with no
// row in savedSBC to block the second round.
TEST_F(SbcSubmit, RepeatableGroupsAreNeverRecordedAndPayEveryTime) {
    data::dbAccess db(dir);
    for (int i = 0; i < 2; ++i) {
        SubmitResult r = submitChallenge(db, sbc("60"), {});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_FALSE(r.recorded);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM savedSBC"), "0");
    EXPECT_EQ(one("SELECT balance FROM club"), "1600");
    EXPECT_EQ(one("SELECT COUNT FROM savedMyPacks WHERE ID = 3"), "2");
    EXPECT_TRUE(isRepeatableGroup("21"));
    EXPECT_TRUE(isRepeatableGroup("22"));
    // The whole id has to match: neither the shorter 2 nor the longer 210 counts as group 21.
    EXPECT_FALSE(isRepeatableGroup("2"));
    EXPECT_FALSE(isRepeatableGroup("210"));
}

TEST_F(SbcSubmit, AGroupIsRecordedWithItsRewardOnce) {
    data::dbAccess db(dir);
    data::SbcRecord group = textRow({"2", "Sbc/north", "Premier North", "Squads of the north", "1", "", "co#250"});
    SubmitResult r = completeGroup(db, group);
    ASSERT_TRUE(r.ok) << r.error;
    // The record takes Category from the group's fifth field, here 1. A challenge fills
    // SubCategory with its group instead, as the "3,,2" of the first test shows.
    EXPECT_EQ(one("SELECT id || ',' || Category FROM savedSBC"), "2,1");
    EXPECT_EQ(one("SELECT balance FROM club"), "1250");
    // Completing the group again is refused, so the balance stays at 1250 rather than growing to
    // 1500.
    EXPECT_FALSE(completeGroup(db, group).ok);
    EXPECT_EQ(one("SELECT balance FROM club"), "1250");
    EXPECT_EQ(one("SELECT COUNT(*) FROM savedSBC"), "1");
    EXPECT_TRUE(ledgerBalanced());
}

} // namespace
} // namespace tavrin::challenges
