// The trade referee; see TradeReferee.h.
#include "TradeReferee.h"

namespace tavrin::roomd {

namespace {
bool textList(const nlohmann::json& list) {
    if (!list.is_array() || list.size() > 16) return false;
    // The type test must come first, as get_ref throws on anything but a string; an empty list
    // passes.
    for (const auto& e : list)
        if (!e.is_string() || e.get_ref<const std::string&>().size() > 64) return false;
    return true;
}
} // namespace

bool TradeReferee::validSnapshot(const nlohmann::json& mine, const nlohmann::json& theirs) {
    return textList(mine) && textList(theirs);
}

std::optional<TradeReferee::Commit> TradeReferee::confirm(int actor, nlohmann::json mine, nlohmann::json theirs,
                                                          std::string proof, const std::vector<int>& members,
                                                          const std::string& idPrefix) {
    if (spent_.count(actor) != 0) return std::nullopt; // of the trade already made
    // Stored before the member checks, so a confirm made while alone still counts once a second
    // member confirms.
    ready_[actor] = Snapshot{std::move(mine), std::move(theirs), std::move(proof)};
    if (members.size() != 2) return std::nullopt;
    const int a = members[0], b = members[1];
    auto ia = ready_.find(a), ib = ready_.find(b);
    if (ia == ready_.end() || ib == ready_.end()) return std::nullopt;
    // Order matters in this comparison: a "mine" of ["x","y"] does not match a "theirs" of
    // ["y","x"], and both snapshots then stay in ready_.
    if (ia->second.mine != ib->second.theirs || ib->second.mine != ia->second.theirs) return std::nullopt;
    Commit commit;
    commit.message = nlohmann::json{{"op", "tradeCommit"},
                                    {"trade", idPrefix + "-" + std::to_string(++commits_)},
                                    {"offers", nlohmann::json::array({{{"actor", a}, {"offer", ia->second.mine}},
                                                                      {{"actor", b}, {"offer", ib->second.mine}}})}};
    // The pointers lead into ready_, so the proofs have to be copied out before it is cleared.
    for (const auto* side : {&*ia, &*ib})
        if (!side->second.proof.empty()) commit.proofs.emplace_back(side->first, side->second.proof);
    ready_.clear();
    // Replaces the whole set; each of the two is ignored by confirm() until propsChanged() removes
    // it.
    spent_ = {a, b};
    return commit;
}

// Leaves spent_ alone, so a cancel does not let a late confirm of the committed trade count again.
bool TradeReferee::clear() {
    const bool had = !ready_.empty();
    ready_.clear();
    return had;
}

// An empty proof matches nothing, even a confirmation that was given without one.
bool TradeReferee::standing(int actor, const std::string& proof) const {
    auto it = ready_.find(actor);
    return it != ready_.end() && !proof.empty() && it->second.proof == proof;
}

} // namespace tavrin::roomd
