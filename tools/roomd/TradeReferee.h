// The referee of a two-member trade in a room. Each member confirms with a
// snapshot: its own final offer ("mine") and the other's offer as it last
// saw it ("theirs"). The referee answers with one commit naming both
// offers, sent to both members, only when both have confirmed and the two
// snapshots agree (each one's "mine" is the other's "theirs"); a member
// then applies exactly what the commit names. Any property change of a
// member, a cancel, or a member leaving clears every confirmation of the
// room, so an offer edited after a side was ready is never committed.
// The referee knows nothing of cards or coins: it compares texts.
//
// A confirm may carry a proof (the SHA-256 of a secret the member keeps); the
// referee holds it with the confirmation and names both proofs in a commit,
// so the server can later tell a member that lost the commit what it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin::roomd {

class TradeReferee {
public:
    // A confirm's snapshot: "mine" and "theirs", each an array of at most 16
    // texts of at most 64 bytes. False for anything else.
    static bool validSnapshot(const nlohmann::json& mine, const nlohmann::json& theirs);

    struct Commit {
        nlohmann::json message; // {"op": "tradeCommit", "trade": id, "offers": [{"actor", "offer"} x2]}
        std::vector<std::pair<int, std::string>> proofs; // (actor, proof) of each side that gave one
    };

    // Records `actor`'s confirmation (replacing its earlier one); `members`
    // are the room's actors. With two members both confirmed and agreeing,
    // returns the commit and clears the confirmations. Snapshots that
    // disagree are kept: the sides see the difference and change an offer,
    // which clears them. `proof` may be empty (a confirm without one).
    std::optional<Commit> confirm(int actor, nlohmann::json mine, nlohmann::json theirs, std::string proof,
                                  const std::vector<int>& members, const std::string& idPrefix);
    // Clears every confirmation; true when there was one (a reset is then told).
    bool clear();
    // `actor` changed its properties. After a commit, a member's confirms
    // count again only from its next change: one it sent before it read the
    // commit (sent again by itself on a reset or an update) is of the trade
    // already made, and must not make it a second time.
    void propsChanged(int actor) { spent_.erase(actor); }
    bool confirmed(int actor) const { return ready_.count(actor) > 0; }
    // Whether `actor`'s standing confirmation carries `proof`.
    bool standing(int actor, const std::string& proof) const;

private:
    struct Snapshot {
        nlohmann::json mine, theirs;
        std::string proof;
    };
    std::map<int, Snapshot> ready_;
    std::set<int> spent_; // the members of the last commit that have not changed since
    std::uint64_t commits_ = 0;
};

} // namespace tavrin::roomd
