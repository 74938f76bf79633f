// What a pack can give: for each draw group the chance the pack's odds give
// it, whether every quality of a reachable group has a card matching the
// pack's filters (else the draw would come back empty), whether there are
// enough distinct names for the same-name redraw to end, whether the rating
// guarantee's band holds a card, and the expected quick-sale value of the
// pack's cards. The generator prices packs with it and the validator checks
// them with it.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace tavrin::content {

struct PoolCard {
    int id = 0;
    std::string name, position;
    int rating = 0;
    std::string nation, league;
    bool active = true, drawable = true;
    long long value = 0;
};

struct PoolQuality {
    std::string code;
    std::string sortQuality;
};

struct PackDraw {
    std::string id;
    int count = 0;
    std::string guaranteeQuality;
    int guaranteeRating = 0;
    long long price = 0;
    std::string odds, nation, positions, league;
};

struct PackAnalysis {
    double expectedSale = 0;          // coins a quick sale of every card would bring, on average
    std::vector<std::string> errors;  // empty when every slot can be drawn
    std::array<double, 4> groupChance{};
};

// The codes of a position filter "'ST','CF'"; sets ok=false when malformed.
std::vector<std::string> parsePositionFilter(const std::string& filter, bool& ok);

// Upper end of the guarantee band for a quality.
int guaranteeBandTop(const std::string& quality, int rating);

long long quickSale(long long value);

// `cards` maps a quality code to its table rows in table order.
PackAnalysis analysePack(const PackDraw& pack, const std::vector<PoolQuality>& qualities,
                         const std::map<std::string, std::vector<PoolCard>>& cards);

} // namespace tavrin::content
