// The wallet: its display text, and coins in and out over the club file.
#include "data/coinManager.h"

#include "data/ClubLedger.h"
#include "data/fixture/DataFixture.h"
#include "DataTestSupport.h"
#include "platform/view/Label.h"

#include <gtest/gtest.h>

namespace tavrin::data {
namespace {

TEST(coinManagerTest, DisplayText) {
    struct Case {
        std::int64_t balance;
        const char* shown;
    };
    // Zero stays a single digit while 5 is padded to "05". From three digits on there is no
    // padding, and commas group the thousands: 999 stays as it is, 20000 becomes 20,000.
    for (const Case& c :
         {Case{0, "0 <sprite=0>"}, Case{5, "05 <sprite=0>"}, Case{20000, "20,000 <sprite=0>"},
          Case{1234567, "1,234,567 <sprite=0>"}, Case{999, "999 <sprite=0>"},
          Case{kMaxBalance, "2,000,000,000 <sprite=0>"}}) {
        EXPECT_EQ(coinDisplayText(c.balance), c.shown) << c.balance;
    }
}

class Wallet : public test::DataTest {};

TEST_F(Wallet, CoinsInAndOutGoThroughTheLedger) {
    auto view = View::create("coinText");
    Label& label = view->addComponent<Label>();
    coinManager wallet(ViewHandle(view.get()), folder_.path());

    // The label is filled only by this explicit call; afterwards addCoins and removeCoins refresh
    // it themselves, as the later checks rely on.
    wallet.updateCoinText();
    EXPECT_EQ(label.text(), "0 <sprite=0>");
    wallet.addCoins(20000, "test grant");
    EXPECT_EQ(label.text(), "20,000 <sprite=0>");
    EXPECT_TRUE(wallet.hasEnoughCoins(20000));
    EXPECT_FALSE(wallet.hasEnoughCoins(20001));
    wallet.removeCoins(15000);
    EXPECT_EQ(wallet.balance(), 5000);
    EXPECT_EQ(label.text(), "5,000 <sprite=0>");

    // Overspending is refused and changes nothing (no negative balance, no
    // later repair to 30000).
    EXPECT_THROW(wallet.removeCoins(6000), LedgerError);
    // The lowest 64-bit value has no positive counterpart, so negating it would overflow; it must
    // be refused like any other bad amount.
    EXPECT_THROW(wallet.removeCoins(std::numeric_limits<std::int64_t>::min()), LedgerError);
    EXPECT_EQ(wallet.balance(), 5000);
    EXPECT_EQ(label.text(), "5,000 <sprite=0>");

    // A second connection reads what really reached the file. Rows come newest first, so rows[0]
    // is the removal (20000 - 15000 = 5000), and the two refused removals left no row.
    Connection saved(folder_.path() / savedDb);
    auto rows = recentMovements(saved);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].amount, -15000);
    EXPECT_EQ(rows[0].balanceAfter, 5000);
    EXPECT_EQ(rows[1].reason, "test grant");
    EXPECT_TRUE(checkLedger(saved).ok());
}

TEST_F(Wallet, AClubNotInstalledHoldsNothingAndIsNotCreated) {
    test::TempFolder empty;
    // An empty view handle is accepted here, so the balance can be read without a label.
    coinManager wallet(ViewHandle{}, empty.path());
    EXPECT_EQ(wallet.balance(), 0);
    EXPECT_FALSE(wallet.hasEnoughCoins(1));
    EXPECT_FALSE(std::filesystem::exists(empty.path() / savedDb));
}

} // namespace
} // namespace tavrin::data
