// Saved-pack rules.
#include "packload/SavedPackRules.h"

#include <algorithm>

namespace tavrin::packload {

bool ConsistsOfWhiteSpace(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

CardLayout savedPackLayout(const data::Record& row) {
    auto empty = [&](std::size_t column) { return data::text(row, column).empty(); };
    // As the pack grid: room for each scaled 300 x 420 card and a gap, 3 a
    // row for 6 and 9 cards and 4 for more in the 1060-wide grid.
    if (empty(savedpack::Player0 + 6))
        return {1.1f, {44.f, 56.f}};
    if (empty(savedpack::Player0 + 10))
        return {0.95f, {0.f, -8.f}};
    return {0.8f, {-47.f, -70.f}};
}

} // namespace tavrin::packload
