// Saved-pack rules.
#include "packload/SavedPackRules.h"

#include <algorithm>

namespace tavrin::packload {

bool ConsistsOfWhiteSpace(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

CardLayout savedPackLayout(const data::Record& row) {
    auto empty = [&](std::size_t column) { return data::text(row, column).empty(); };
    if (empty(savedpack::Player0 + 6))
        return {1.1f, {5.f, 35.f}};
    if (empty(savedpack::Player0 + 10))
        return {0.95f, {-51.f, -47.f}};
    return {0.85f, {-65.f, -80.f}};
}

} // namespace tavrin::packload
