// Pack analysis: the chance of each draw group from the odds, undrawable
// slots, too few names, empty guarantee bands, and the expected sale value.
#include <gtest/gtest.h>

#include "PackMath.h"

using namespace tavrin::content;

namespace {

std::vector<PoolQuality> qualities() {
    return {{"bc", "1"}, {"gr", "2"}, {"gi", "3"}, {"ic", "0"}, {"rw", "-1"}};
}

std::map<std::string, std::vector<PoolCard>> pool() {
    std::map<std::string, std::vector<PoolCard>> m;
    for (int i = 1; i <= 12; ++i) {
        m["bc"].push_back({i, "B" + std::to_string(i), i % 2 ? "ST" : "CB", 60, "2", "13", true, true, 500});
        m["gi"].push_back({i, "I" + std::to_string(i), "ST", 85, "2", "13", true, true, 10000});
    }
    for (int i = 1; i <= 40; ++i)
        m["gr"].push_back({i, "G" + std::to_string(i), "ST", i <= 30 ? 90 : 80, "3", "13", true, true, i <= 30 ? 5000 : 1000});
    m["ic"].push_back({1, "Legend", "CF", 90, "4", "99", true, true, 100000});
    return m;
}

PackDraw pack(const std::string& odds) { return {"7", 6, "", 0, 1000, odds, "", "", ""}; }

bool mentions(const PackAnalysis& a, const std::string& s) {
    for (const auto& e : a.errors)
        if (e.find(s) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(PackOdds, CumulativeBoundsOutOf400) {
    struct Case {
        const char* odds;
        double g0, g3, g2, g1;
    } cases[] = {{"0:0:0", 0, 0, 0, 1}, {"0:0:400", 0, 0, 1, 0}, {"4:40:200", 0.01, 0.09, 0.4, 0.5},
                 {"0:10:500", 0, 0.025, 0.975, 0}};
    for (const auto& c : cases) {
        auto a = analysePack(pack(c.odds), qualities(), pool());
        EXPECT_NEAR(a.groupChance[0], c.g0, 1e-9) << c.odds;
        EXPECT_NEAR(a.groupChance[3], c.g3, 1e-9) << c.odds;
        EXPECT_NEAR(a.groupChance[2], c.g2, 1e-9) << c.odds;
        EXPECT_NEAR(a.groupChance[1], c.g1, 1e-9) << c.odds;
    }
    EXPECT_TRUE(mentions(analysePack(pack("1:2"), qualities(), pool()), "not three integers"));
}

TEST(PackOdds, ExpectedSaleFollowsTheDraw) {
    // Commons only: six cards of quick sale 100 each.
    EXPECT_NEAR(analysePack(pack("0:0:0"), qualities(), pool()).expectedSale, 600, 1e-6);
    // Rares only: cards 1 to 30 (sale 1000) come up in 35 of 99 draws, the
    // rest (sale 200) always otherwise.
    double slot = 35.0 / 99.0 * ((30 * 1000 + 10 * 200) / 40.0) + 64.0 / 99.0 * 200;
    EXPECT_NEAR(analysePack(pack("0:0:400"), qualities(), pool()).expectedSale, 6 * slot, 1e-6);
}

TEST(PackSlots, EveryReachableQualityMustHaveCards) {
    auto p = pack("0:0:0");
    p.positions = "'GK'";
    EXPECT_TRUE(mentions(analysePack(p, qualities(), pool()), "quality bc (draw group 1)"));
    p.positions = "GK";
    EXPECT_TRUE(mentions(analysePack(p, qualities(), pool()), "position filter"));

    // The icon lives in league 99: a league pack that reaches group 0 fails.
    p = pack("10:10:10");
    p.league = "13";
    EXPECT_TRUE(mentions(analysePack(p, qualities(), pool()), "quality ic (draw group 0)"));
    p.odds = "0:10:10";
    EXPECT_TRUE(analysePack(p, qualities(), pool()).errors.empty());

    // Rare golds only below ID 31 for this nation: most draws find nothing.
    auto cards = pool();
    for (auto& c : cards["gr"])
        if (c.id > 30) c.nation = "9";
    p = pack("0:0:200");
    p.nation = "3";
    EXPECT_TRUE(mentions(analysePack(p, qualities(), cards), "above ID 30"));
}

TEST(PackSlots, NamesAndGuaranteeBand) {
    auto p = pack("0:0:0");
    p.count = 12;
    p.positions = "'ST'";  // six distinct bronze strikers
    EXPECT_TRUE(mentions(analysePack(p, qualities(), pool()), "only 6 distinct names"));

    p = pack("0:0:0");
    p.guaranteeQuality = "gi";
    p.guaranteeRating = 85;
    auto ok = analysePack(p, qualities(), pool());
    EXPECT_TRUE(ok.errors.empty());
    EXPECT_NEAR(ok.expectedSale, 600 + 2000, 1e-6);  // the band's card counted on top
    p.guaranteeRating = 90;
    EXPECT_TRUE(mentions(analysePack(p, qualities(), pool()), "rated 90 to 94"));
    p.guaranteeQuality = "";
    EXPECT_TRUE(mentions(analysePack(p, qualities(), pool()), "has no quality"));
    EXPECT_EQ(guaranteeBandTop("ic", 86), 99);
    EXPECT_EQ(guaranteeBandTop("ts", 86), 106);
    EXPECT_EQ(guaranteeBandTop("gr", 86), 90);
}

TEST(QuickSale, AFifthRoundedUpToHundreds) {
    EXPECT_EQ(quickSale(1000), 200);
    EXPECT_EQ(quickSale(1050), 300);
    EXPECT_EQ(quickSale(250), 100);
}
