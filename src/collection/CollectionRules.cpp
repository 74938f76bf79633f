// The collection screen's rules; see CollectionRules.h.
#include "collection/CollectionRules.h"

#include "platform/text/NumberFormat.h"

#include <algorithm>
#include <unordered_set>

namespace tavrin::collection {

// Pure functions that turn counts, offsets and record maps into answers for the screen; they keep
// no state and may be called in any order. progressText builds on complete and countText, and
// nationPageRows and moreNationRows must agree on where a page ends.
float fillFraction(int current, int max) {
    if (max <= 0 || current <= 0)
        return 0.f;
    // The cast comes before the division, so 3 of 4 gives 0.75 and not 0, and 30 of 24 is capped
    // at 1.
    return std::min(1.f, static_cast<float>(current) / static_cast<float>(max));
}

bool complete(int current, int max) {
    return max > 0 && current >= max;
}

std::string countText(std::int64_t v) {
    return v > -1000 && v < 1000 ? std::to_string(v) : formatGrouped(v);
}

std::string progressText(int current, int max) {
    std::string c = countText(current);
    std::string m = "<b>" + countText(max) + "</b>";
    return complete(current, max) ? "<b>" + c + "</b> / " + m : c + " / " + m;
}

std::vector<std::size_t> nationPageRows(std::size_t rowCount, int offset) {
    std::vector<std::size_t> out;
    // A negative offset must leave before the casts below, which would wrap it to a huge row
    // number.
    if (offset < 0)
        return out;
    // Offset 0 covers rows 1 to 24 and offset 24 covers rows 25 to 48.
    const std::size_t first = static_cast<std::size_t>(offset) + 1;
    const std::size_t last = static_cast<std::size_t>(offset) + kNationPage;
    for (std::size_t i = first; i <= last && i < rowCount; ++i)
        out.push_back(i);
    return out;
}

bool moreNationRows(std::size_t rowCount, int offset) {
    // With 50 rows and offset 24 the page ends at row 48, and 49 < 50 reports one more.
    return offset >= 0 && static_cast<std::size_t>(offset) + kNationPage + 1 < rowCount;
}

std::vector<std::string> clubsOfLeague(const data::RecordMap& clubs, const std::string& leagueId) {
    std::vector<std::string> out;
    for (const auto& [id, row] : clubs)
        if (data::text(row, 1) == leagueId)
            out.push_back(id);
    return out;
}

std::vector<data::Record> leaguesWithClubs(const data::RecordMap& leagues,
                                           const data::RecordMap& clubs) {
    std::unordered_set<std::string> used;
    for (const auto& [id, row] : clubs)
        used.insert(data::text(row, 1));
    std::vector<data::Record> out;
    for (const auto& [id, row] : leagues)
        if (used.contains(id))
            out.push_back(row);
    return out;
}

} // namespace tavrin::collection
