// The wallet: its display text, the negative-balance repair, and coins in
// and out over the preference store.
#include "data/coinManager.h"

#include "data/PreferenceKeys.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Label.h"

#include <gtest/gtest.h>

namespace tavrin::data {
namespace {

TEST(coinManagerTest, DisplayText) {
    struct Case {
        std::int64_t balance;
        const char* shown;
    };
    for (const Case& c :
         {Case{0, "0 <sprite=0>"}, Case{5, "05 <sprite=0>"}, Case{20000, "20,000 <sprite=0>"},
          Case{1234567, "1,234,567 <sprite=0>"}, Case{999, "999 <sprite=0>"}}) {
        EXPECT_EQ(coinDisplayText(c.balance), c.shown) << c.balance;
    }
}

TEST(coinManagerTest, CoinsInAndOutAndTheNegativeRepair) {
    MemoryPreferences store;
    auto view = View::create("coinText");
    Label& label = view->addComponent<Label>();
    coinManager wallet(ViewHandle(view.get()), &store);

    wallet.updateCoinText();
    EXPECT_EQ(label.text(), "0 <sprite=0>");
    wallet.addCoins(20000);
    EXPECT_EQ(label.text(), "20,000 <sprite=0>");
    EXPECT_TRUE(wallet.hasEnoughCoins(20000));
    EXPECT_FALSE(wallet.hasEnoughCoins(20001));
    wallet.removeCoins(15000);
    EXPECT_EQ(store.getInt("coins"), 5000);
    EXPECT_EQ(label.text(), "5,000 <sprite=0>");

    // Overspending: the refresh that follows turns the negative balance into 30000.
    wallet.removeCoins(6000);
    EXPECT_EQ(store.getInt("coins"), 30000);
    EXPECT_EQ(label.text(), "30,000 <sprite=0>");
}

TEST(coinManagerTest, WithoutATextViewNothingIsRepaired) {
    MemoryPreferences store;
    coinManager wallet(ViewHandle{}, &store);
    wallet.addCoins(100);
    wallet.removeCoins(300);
    EXPECT_EQ(store.getInt("coins"), -200) << "left for the next display refresh";

    // A destroyed view counts as no view.
    auto view = View::create("gone");
    view->addComponent<Label>();
    coinManager late(ViewHandle(view.get()), &store);
    view.reset();
    late.updateCoinText();
    EXPECT_EQ(store.getInt("coins"), -200);
}

TEST(coinManagerTest, UsesTheGlobalStoreByDefault) {
    auto store = std::make_shared<MemoryPreferences>();
    Preferences::install(store);
    coinManager wallet;
    wallet.addCoins(42);
    EXPECT_EQ(prefs::coins.get(), 42);
    Preferences::install(std::make_shared<MemoryPreferences>());
}

} // namespace
} // namespace tavrin::data
