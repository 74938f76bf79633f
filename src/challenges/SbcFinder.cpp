// The solution finder; see SbcFinder.h.
#include "challenges/SbcFinder.h"

#include <algorithm>
#include <map>
#include <set>

namespace tavrin::challenges {

namespace {

using K = ObjectiveKind;

// Searches a club's spare cards for a squad that meets a challenge's objectives. findSolution
// reduces the club to one card per name, stops early on counts the club cannot reach, and narrows
// the rest to a pool. It then runs a depth-first Search for each card count and focus, all within
// one node budget. A found squad is rearranged by placeWhereTheyFit; otherwise the best complete
// squad seen tells which objective failed, for describeShortfall to word. Searches point into the
// pool and the placed cards, so both must stay unchanged meanwhile.
struct PoolCard {
    SbcCard card;
    int index = 0;          // into the club list
    std::int64_t cost = 0;  // spare copies first, then value
    int rating = 0;
};

// These kinds are measured by how many squad cards have an attribute equal to the objective's
// target, so one added card raises the count by at most one.
bool isCountKind(K k) {
    return k == K::Quality || k == K::League || k == K::Nation || k == K::Club || k == K::PlayerName;
}

// The Different and Same kinds read the same field as the plain kind. The result is a view into
// the card, so it must not outlive it.
std::string_view attribute(const SbcCard& c, K k) {
    switch (k) {
    case K::Quality: return c.squad.quality;
    case K::League: case K::DifferentLeague: case K::SameLeague: return c.squad.league;
    case K::Nation: case K::DifferentNation: case K::SameNation: return c.squad.nation;
    case K::Club: case K::DifferentClub: case K::SameClub: return c.squad.club;
    case K::PlayerName: return c.upperName;
    default: return {};
    }
}

// The focus of one search: a league, nation and club the squad gathers around.
struct Focus {
    // An empty member exerts no pull. findSolution sets at most one member per focus.
    std::string league, nation, club;
};

// Holds the challenge, formation, placed cards and pool by reference, so they must outlive it.
// Results and the node count are not reset by run(), which is why findSolution makes a new Search
// for each run.
class Search {
public:
    Search(const Challenge& c, const squads::Formation& f, const SbcPitch& placed, const std::array<bool, kSlots>& open,
           const std::vector<PoolCard>& pool, std::int64_t budget)
        : c_(c), f_(f), placed_(placed), pool_(pool), budget_(budget) {
        for (int i = 0; i < kSlots; ++i)
            if (open[static_cast<std::size_t>(i)])
                openSlots_.push_back(i);
        for (const SbcCard* p : placed)
            filledBase_ += p ? 1 : 0;
        // Player names are compared with upperName, so their targets are upper-cased once here;
        // other targets are compared as written.
        targets_.resize(c.objectives.size());
        for (std::size_t i = 0; i < c.objectives.size(); ++i) {
            const Objective& o = c.objectives[i];
            targets_[i] = o.kind == K::PlayerName ? upperAscii(o.target) : o.target;
        }
        // How many slots to fill: all, unless the player count caps it.
        fill_ = static_cast<int>(openSlots_.size());
        for (const Objective& o : c.objectives)
            if (o.kind == K::PlayerNum && o.valid &&
                (o.comparison == Comparison::Max || o.comparison == Comparison::Exactly))
                fill_ = std::clamp(o.required - filledBase_, 0, fill_);
        for (const PoolCard& p : pool)
            maxRating_ = std::max(maxRating_, p.rating);
    }

    // The most cards a solution may add, and how many this run adds.
    int maxFill() const { return std::min<int>(fill_, static_cast<int>(pool_.size())); }
    void setFill(int n) { fill_ = n; }

    bool run(const Focus& focus) {
        focus_ = focus;
        pitch_ = placed_;
        chosen_.fill(-1);
        usedNames_.clear();
        // Names of placed cards are reserved first, so the search cannot put a second card of the
        // same name on the pitch.
        for (const SbcCard* p : placed_)
            if (p)
                usedNames_.insert(p->upperName);
        return dfs(0, 0);
    }

    std::int64_t nodes = 0;
    // Maps each slot to an index in the club list, with -1 for no new card. It starts as zeros, so
    // it means something only once a complete squad has been evaluated.
    std::array<int, kSlots> best{};
    // Starts below zero so that the first complete squad is recorded even if it solves nothing.
    int bestSolved = -1;
    Evaluation bestEvaluation;
    bool found = false;

private:
    int countOn(std::size_t objective) const {
        const Objective& o = c_.objectives[objective];
        int n = 0;
        for (const SbcCard* p : pitch_)
            if (p && attribute(*p, o.kind) == targets_[objective])
                ++n;
        return n;
    }

    struct Spread {
        int distinct = 0, largest = 0;
        // The keys are views into the strings of the cards on the pitch, which must outlive this
        // map.
        std::map<std::string_view, int> counts;
    };
    Spread spreadOn(K k) const {
        Spread s;
        for (const SbcCard* p : pitch_)
            if (p)
                ++s.counts[attribute(*p, k)];
        s.distinct = static_cast<int>(s.counts.size());
        for (const auto& [v, n] : s.counts)
            s.largest = std::max(s.largest, n);
        return s;
    }

    // With `high` set, each missing card is assumed to have the best rating in the pool, which
    // gives an optimistic figure for cutting off hopeless branches. Cards without a rating are
    // left out.
    int ratingBound(int remaining, bool high) const {
        std::vector<int> ratings;
        for (const SbcCard* p : pitch_)
            if (p && p->squad.rating)
                ratings.push_back(*p->squad.rating);
        for (int i = 0; i < remaining; ++i)
            ratings.push_back(high ? maxRating_ : 0);
        return squads::squadRating(ratings);
    }

    // False when some objective can no longer be met with `remaining` more cards.
    bool feasible(int remaining) const {
        // The bounds are optimistic: passing them does not prove that a solution exists, only that
        // none of these tests rules it out. The exact verdict comes from evaluate() on the
        // complete squad.
        for (std::size_t i = 0; i < c_.objectives.size(); ++i) {
            const Objective& o = c_.objectives[i];
            if (!o.valid || o.comparison == Comparison::Unknown)
                return false;
            // An Exactly objective sets both flags, so it is tested as a minimum and as a maximum.
            const bool wantsMin = o.comparison != Comparison::Max;
            const bool wantsMax = o.comparison != Comparison::Min;
            int now = 0;
            int most = 0; // the most it can still become
            if (isCountKind(o.kind)) {
                now = countOn(i);
                most = now + remaining;
            } else if (o.kind == K::PlayerNum) {
                continue; // fixed by fill_
            } else if (o.kind == K::DifferentLeague || o.kind == K::DifferentNation || o.kind == K::DifferentClub) {
                now = spreadOn(o.kind).distinct;
                // Each further card could bring a new value, so 2 distinct leagues with 3 cards to
                // come can reach 5 at most.
                most = now + remaining;
            } else if (o.kind == K::SameLeague || o.kind == K::SameNation || o.kind == K::SameClub) {
                now = spreadOn(o.kind).largest;
                most = now + remaining;
            } else if (o.kind == K::Rating) {
                // Only the minimum is cut off early; a rating maximum waits for the complete
                // squad.
                if (wantsMin && ratingBound(remaining, true) < o.required)
                    return false;
                continue;
            } else if (o.kind == K::Chemistry) {
                // A card brings at most 10; judged whole on the complete squad.
                int cards = remaining;
                for (const SbcCard* p : pitch_)
                    cards += p ? 1 : 0;
                // With 3 cards on the pitch and 4 to come, chemistry can reach at most 70, so a
                // minimum of 80 ends this branch.
                if (wantsMin && std::min(squads::kMaxChemistry, 10 * cards) < o.required)
                    return false;
                continue;
            } else {
                continue;
            }
            if (wantsMin && most < o.required)
                return false;
            if (wantsMax && now > o.required)
                return false;
        }
        return true;
    }

    // What the pitch holds now, measured once per step of the search.
    struct Node {
        std::vector<int> counts; // per objective, count kinds only
        Spread leagues, nations, clubs;
        const Spread& of(K k) const {
            return k == K::DifferentLeague || k == K::SameLeague ? leagues
                   : k == K::DifferentNation || k == K::SameNation ? nations
                                                                   : clubs;
        }
    };
    Node node() const {
        Node n;
        n.counts.assign(c_.objectives.size(), 0);
        for (std::size_t i = 0; i < c_.objectives.size(); ++i)
            if (isCountKind(c_.objectives[i].kind))
                n.counts[i] = countOn(i);
        n.leagues = spreadOn(K::League);
        n.nations = spreadOn(K::Nation);
        n.clubs = spreadOn(K::Club);
        return n;
    }

    // How much a card helps at slot s now; -1000000 when it would break a maximum.
    long score(const PoolCard& p, int s, const Node& n) const {
        const SbcCard& card = p.card;
        long h = 0;
        // The weights set the priorities: a count still short adds 1000, more than any single
        // focus bonus, while a new league, nation or club that is still wanted adds 400. Scores
        // only order the candidates and decide nothing about whether the squad is valid.
        for (std::size_t i = 0; i < c_.objectives.size(); ++i) {
            const Objective& o = c_.objectives[i];
            const bool wantsMin = o.comparison != Comparison::Max;
            const bool wantsMax = o.comparison != Comparison::Min;
            if (isCountKind(o.kind)) {
                if (attribute(card, o.kind) != targets_[i])
                    continue;
                const int now = n.counts[i];
                // At the maximum one more matching card would exceed it, so the card is refused
                // outright instead of marked down.
                if (wantsMax && now >= o.required)
                    return -1000000;
                if (wantsMin && now < o.required)
                    h += 1000;
            } else if (o.kind == K::DifferentLeague || o.kind == K::DifferentNation || o.kind == K::DifferentClub) {
                const Spread& sp = n.of(o.kind);
                const bool fresh = sp.counts.find(attribute(card, o.kind)) == sp.counts.end();
                if (fresh && wantsMax && sp.distinct >= o.required)
                    return -1000000;
                if (fresh && wantsMin && sp.distinct < o.required)
                    h += 400;
                // When the number of distinct values is capped, a card that repeats one already
                // present uses up none of the allowance.
                if (!fresh && wantsMax)
                    h += 100;
            } else if (o.kind == K::SameLeague || o.kind == K::SameNation || o.kind == K::SameClub) {
                const Spread& sp = n.of(o.kind);
                auto it = sp.counts.find(attribute(card, o.kind));
                const int mine = it == sp.counts.end() ? 0 : it->second;
                // Only the upper limit matters here. Gathering cards of one league, nation or club
                // is left to the focus bonuses below.
                if (wantsMax && mine >= o.required)
                    return -1000000;
            } else if (o.kind == K::Rating) {
                const int r = card.squad.rating.value_or(0);
                // A card rated 84 loses 672 points under a rating maximum and gains 672 under the
                // other comparisons.
                if (o.comparison == Comparison::Max)
                    h -= r * 8;
                else
                    h += r * 8;
            } else if (o.kind == K::Chemistry) {
                h += 150 * squads::positionFit(card.squad.position, f_.slots[static_cast<std::size_t>(s)].position);
                for (const auto& link : f_.links) {
                    // Links have no direction, so the slot is matched against both ends; -1 marks
                    // a link that does not touch it. Neighbours not filled yet add nothing, which
                    // makes the score depend on the order of the slots.
                    const int other = link.a == s ? link.b : link.b == s ? link.a : -1;
                    if (other < 0 || !pitch_[static_cast<std::size_t>(other)])
                        continue;
                    h += 80 * squads::linkBetween(&card.squad, &pitch_[static_cast<std::size_t>(other)]->squad).strength;
                }
            }
        }
        // Whatever the objectives, a card goes where its position fits.
        h += 120 * squads::positionFit(card.squad.position, f_.slots[static_cast<std::size_t>(s)].position);
        if (!focus_.club.empty() && card.squad.club == focus_.club)
            h += 600;
        if (!focus_.nation.empty() && card.squad.nation == focus_.nation)
            h += 500;
        if (!focus_.league.empty() && card.squad.league == focus_.league)
            h += 450;
        return h;
    }

    bool dfs(std::size_t next, int filled) {
        // Once a solution is found or the budget is spent, all pending levels return without
        // trying more cards.
        if (found || nodes >= budget_)
            return found;
        ++nodes;
        const int remaining = fill_ - filled;
        if (!feasible(remaining))
            return false;
        // Only complete squads are evaluated. One that solves more objectives than before is
        // remembered even if it fails, because it later explains the shortfall.
        if (remaining == 0) {
            Evaluation e = evaluate(c_, f_, pitch_);
            if (e.solved > bestSolved) {
                bestSolved = e.solved;
                bestEvaluation = e;
                best = chosen_;
            }
            if (e.submittable()) {
                found = true;
                // The choice is copied now because the levels above clear their slots again as
                // they return.
                best = chosen_;
                bestEvaluation = e;
            }
            return found;
        }
        if (next >= openSlots_.size())
            return false;
        // Slots that may stay empty are skipped only when fewer cards are wanted.
        const int slotsLeft = static_cast<int>(openSlots_.size() - next);
        const int s = openSlots_[next];
        struct Cand {
            long score;
            std::int64_t cost;
            std::size_t pool;
        };
        const Node here = node();
        std::vector<Cand> cands;
        cands.reserve(pool_.size());
        for (std::size_t i = 0; i < pool_.size(); ++i) {
            const PoolCard& p = pool_[i];
            if (usedNames_.count(p.card.upperName))
                continue;
            // Refused cards are dropped here, so the width below is spent only on cards that can
            // be placed.
            const long sc = score(p, s, here);
            if (sc <= -1000000)
                continue;
            cands.push_back({sc, p.cost, i});
        }
        // Trying 4 cards at each of the first two slots and 3 at later ones keeps the tree small:
        // four slots give at most 4 x 4 x 3 x 3 = 144 full paths when none is skipped. A solution
        // outside these candidates is not seen.
        const std::size_t width = std::min<std::size_t>(cands.size(), next < 2 ? 4 : 3);
        std::partial_sort(cands.begin(), cands.begin() + static_cast<std::ptrdiff_t>(width), cands.end(),
                          [](const Cand& a, const Cand& b) {
                              // Among equal scores the cheaper card is tried first.
                              return a.score != b.score ? a.score > b.score : a.cost < b.cost;
                          });
        for (std::size_t k = 0; k < width; ++k) {
            const PoolCard& p = pool_[cands[k].pool];
            // Pitch, choice and used names change together and are undone together after the
            // recursive call, so every candidate starts from the same state.
            pitch_[static_cast<std::size_t>(s)] = &p.card;
            chosen_[static_cast<std::size_t>(s)] = p.index;
            usedNames_.insert(p.card.upperName);
            const bool ok = dfs(next + 1, filled + 1);
            usedNames_.erase(p.card.upperName);
            pitch_[static_cast<std::size_t>(s)] = nullptr;
            chosen_[static_cast<std::size_t>(s)] = -1;
            if (ok || nodes >= budget_)
                return ok;
        }
        // With 5 slots left and 3 cards to place, this slot may stay empty. With equal numbers
        // every slot is needed, and the branch ends.
        if (slotsLeft > remaining)
            return dfs(next + 1, filled);
        return false;
    }

    const Challenge& c_;
    const squads::Formation& f_;
    const SbcPitch& placed_;
    const std::vector<PoolCard>& pool_;
    std::int64_t budget_;
    std::vector<int> openSlots_;
    std::vector<std::string> targets_;
    int filledBase_ = 0;
    int fill_ = 0;
    int maxRating_ = 0;
    Focus focus_;
    SbcPitch pitch_{};
    std::array<int, kSlots> chosen_{};
    std::set<std::string> usedNames_;
};

// The values of one attribute whose players cover the formation's slots
// best (a card of a fitting position for each slot), then the most players.
std::vector<std::string> topGroups(const std::vector<PoolCard>& pool, K kind, std::size_t n,
                                   const squads::Formation& formation) {
    std::map<std::string, std::pair<int, std::set<int>>> groups; // count, slots covered
    for (const PoolCard& p : pool) {
        auto& g = groups[std::string(attribute(p.card, kind))];
        ++g.first;
        // A card with a fit of 2 or more covers a slot. The set counts each slot once, however
        // many cards could fill it.
        for (int s = 0; s < kSlots; ++s)
            if (squads::positionFit(p.card.squad.position, formation.slots[static_cast<std::size_t>(s)].position) >= 2)
                g.second.insert(s);
    }
    std::vector<std::pair<std::pair<int, int>, std::string>> order;
    for (const auto& [v, g] : groups)
        if (!v.empty())
            order.push_back({{-static_cast<int>(g.second.size()), -g.first}, v});
    std::sort(order.begin(), order.end());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < order.size() && i < n; ++i)
        out.push_back(order[i].second);
    return out;
}

} // namespace

namespace {

// The chosen cards moved between the open slots (into an empty one, or
// swapped) while that raises how well their positions fit and the squad
// still meets every objective.
void placeWhereTheyFit(const Challenge& challenge, const squads::Formation& formation, const SbcPitch& placed,
                       const std::array<bool, kSlots>& open, const data::PlayerList& club,
                       std::array<int, kSlots>& chosen) {
    // Kept outside the lambda because the pitch it returns points into this array. The next call
    // overwrites the cards, so only one such pitch may be in use at a time.
    std::array<SbcCard, kSlots> cards;
    auto pitchOf = [&](const std::array<int, kSlots>& c) {
        SbcPitch pitch = placed;
        for (std::size_t i = 0; i < kSlots; ++i)
            if (c[i] >= 0) {
                cards[i] = sbcCard(club[static_cast<std::size_t>(c[i])]);
                pitch[i] = &cards[i];
            }
        return pitch;
    };
    auto fit = [&](int card, int slot) {
        // An empty slot counts as 0, so moving a card into a free slot is judged by the same sum
        // as a swap.
        return card < 0 ? 0
                        : squads::positionFit(sbcCard(club[static_cast<std::size_t>(card)]).squad.position,
                                              formation.slots[static_cast<std::size_t>(slot)].position);
    };
    // One move can make another worthwhile, so the slots are gone over again, three times at most
    // or until a pass changes nothing.
    for (int pass = 0; pass < 3; ++pass) {
        bool moved = false;
        for (int a = 0; a < kSlots; ++a) {
            if (!open[static_cast<std::size_t>(a)] || chosen[static_cast<std::size_t>(a)] < 0)
                continue;
            for (int b = 0; b < kSlots; ++b) {
                if (b == a || !open[static_cast<std::size_t>(b)])
                    continue;
                const int ca = chosen[static_cast<std::size_t>(a)], cb = chosen[static_cast<std::size_t>(b)];
                // Only a strict gain is accepted: fits of 1 and 2 that become 3 and 2 raise the
                // sum from 3 to 5. As the sum rises with each move, two cards cannot keep trading
                // places.
                if (fit(ca, b) + fit(cb, a) <= fit(ca, a) + fit(cb, b))
                    continue;
                std::array<int, kSlots> trial = chosen;
                std::swap(trial[static_cast<std::size_t>(a)], trial[static_cast<std::size_t>(b)]);
                // The whole squad is evaluated again, because a better position may still lose an
                // objective that depends on the arrangement.
                if (!evaluate(challenge, formation, pitchOf(trial)).submittable())
                    continue;
                chosen = trial;
                moved = true;
            }
        }
        if (!moved)
            break;
    }
}

} // namespace

FinderResult findSolution(const Challenge& challenge, const squads::Formation& formation, const SbcPitch& placed,
                          const std::array<bool, kSlots>& open, const data::PlayerList& club, std::int64_t budget) {
    FinderResult out;
    // The choice stays at -1 throughout unless a solution is found.
    out.chosen.fill(-1);
    std::set<std::string> onPitch;
    for (const SbcCard* p : placed)
        if (p)
            onPitch.insert(p->upperName);

    // One card per name: the cheapest (spare copies first).
    std::map<std::string, PoolCard> byName;
    for (std::size_t i = 0; i < club.size(); ++i) {
        const data::PlayerRecord& row = club[i];
        // A row without an Active value is kept; only an explicit "0" rules it out.
        if (row.isNull(data::PlayerRecord::Name) ||
            (!row.isNull(data::PlayerRecord::Active) && row.active.text == "0"))
            continue;
        PoolCard p;
        p.card = sbcCard(row);
        // A name already on the pitch could never be placed, so it must not count as available
        // below either.
        if (onPitch.count(p.card.upperName))
            continue;
        // The index refers to the club list and not to the reduced pool, so that it stays valid
        // for the caller.
        p.index = static_cast<int>(i);
        // As the challenge chooser: only spare copies, never a club's last one.
        const std::int64_t copies = row.count.valueOr(1);
        if (copies < 2)
            continue;
        p.cost = row.value.valueOr(0);
        p.rating = p.card.squad.rating.value_or(0);
        auto [it, fresh] = byName.try_emplace(p.card.upperName, p);
        // On equal cost the earlier row stays.
        if (!fresh && p.cost < it->second.cost)
            it->second = p;
    }
    std::vector<PoolCard> all;
    all.reserve(byName.size());
    for (auto& [name, p] : byName)
        all.push_back(std::move(p));

    // A count the club cannot reach at all fails at once, naming how many are missing.
    for (std::size_t i = 0; i < challenge.objectives.size(); ++i) {
        const Objective& o = challenge.objectives[i];
        if (!isCountKind(o.kind) || o.comparison == Comparison::Max || !o.valid)
            continue;
        const std::string target = o.kind == K::PlayerName ? upperAscii(o.target) : o.target;
        int have = 0, can = 0;
        // Matching cards already placed count as well, and open slots limit what the club can add.
        // With 4 required, 1 placed, 2 in the club and 5 slots, 3 are reachable and 1 is reported
        // missing.
        for (const SbcCard* p : placed)
            have += p && attribute(*p, o.kind) == target ? 1 : 0;
        for (const PoolCard& p : all)
            can += attribute(p.card, o.kind) == target ? 1 : 0;
        int slots = 0;
        for (bool b : open)
            slots += b ? 1 : 0;
        const int reachable = have + std::min(can, slots);
        if (reachable < o.required) {
            out.failing = static_cast<int>(i);
            out.measured = have;
            out.missing = o.required - reachable;
            return out;
        }
    }

    // Narrow the pool to the cards that can matter.
    std::set<std::size_t> keep;
    auto keepBest = [&](auto better, std::size_t n, auto filter) {
        std::vector<std::size_t> idx;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (filter(all[i]))
                idx.push_back(i);
        const std::size_t m = std::min(n, idx.size());
        std::partial_sort(idx.begin(), idx.begin() + static_cast<std::ptrdiff_t>(m), idx.end(),
                          [&](std::size_t a, std::size_t b) { return better(all[a], all[b]); });
        keep.insert(idx.begin(), idx.begin() + static_cast<std::ptrdiff_t>(m));
    };
    auto cheaper = [](const PoolCard& a, const PoolCard& b) { return a.cost < b.cost; };
    auto higher = [](const PoolCard& a, const PoolCard& b) {
        return a.rating != b.rating ? a.rating > b.rating : a.cost < b.cost;
    };
    auto any = [](const PoolCard&) { return true; };
    // Cheap cards keep the cost down and high ones serve rating goals. Together they give at most
    // 120 cards before the picks for each objective are added.
    keepBest(cheaper, 60, any);
    keepBest(higher, 60, any);
    bool wantsFocus = false;
    for (std::size_t i = 0; i < challenge.objectives.size(); ++i) {
        const Objective& o = challenge.objectives[i];
        if (isCountKind(o.kind)) {
            const std::string target = o.kind == K::PlayerName ? upperAscii(o.target) : o.target;
            keepBest(cheaper, 40, [&](const PoolCard& p) { return attribute(p.card, o.kind) == target; });
            keepBest(higher, 30, [&](const PoolCard& p) { return attribute(p.card, o.kind) == target; });
        }
        wantsFocus = wantsFocus || o.kind == K::Chemistry || o.kind == K::SameClub || o.kind == K::SameLeague ||
                     o.kind == K::SameNation;
    }
    // The empty focus comes first, so each card count is tried without any pull before the groups
    // get their turn.
    std::vector<Focus> foci{Focus{}};
    if (wantsFocus) {
        bool byClub = false, byNation = false, byLeague = false;
        for (const Objective& o : challenge.objectives) {
            // Chemistry alone gathers around clubs; nations and leagues get a focus only when an
            // objective asks for them.
            byClub = byClub || o.kind == K::SameClub || o.kind == K::Chemistry;
            byNation = byNation || o.kind == K::SameNation;
            byLeague = byLeague || o.kind == K::SameLeague;
        }
        auto addFoci = [&](K kind, std::string Focus::*member) {
            for (const std::string& g : topGroups(all, kind, 6, formation)) {
                Focus f;
                f.*member = g;
                foci.push_back(f);
                // The cards of each focus group are added to the pool too, as the general picks
                // may hold too few of them to build a squad around it.
                keepBest(cheaper, 40, [&](const PoolCard& p) { return attribute(p.card, kind) == g; });
                keepBest(higher, 30, [&](const PoolCard& p) { return attribute(p.card, kind) == g; });
            }
        };
        if (byClub)
            addFoci(K::Club, &Focus::club);
        if (byNation)
            addFoci(K::Nation, &Focus::nation);
        if (byLeague)
            addFoci(K::League, &Focus::league);
    }
    std::vector<PoolCard> pool;
    pool.reserve(keep.size());
    for (std::size_t i : keep)
        pool.push_back(all[i]);

    // Fewest cards first: a squad of two for a two-player challenge gives
    // up two cards, not nine. Small counts that cannot work end at once on
    // the bounds.
    Search search(challenge, formation, placed, open, pool, budget);
    const int most = search.maxFill();
    int least = 0;
    {
        int filled = 0;
        for (const SbcCard* p : placed)
            filled += p ? 1 : 0;
        for (const Objective& o : challenge.objectives)
            if (o.comparison != Comparison::Max && (o.kind == K::PlayerNum || isCountKind(o.kind) ||
                                                    o.kind == K::DifferentLeague || o.kind == K::DifferentNation ||
                                                    o.kind == K::DifferentClub || o.kind == K::SameLeague ||
                                                    o.kind == K::SameNation || o.kind == K::SameClub))
                least = std::max(least, o.required - filled);
        least = std::clamp(least, 0, most);
    }
    // The budget is split evenly: 60000 nodes over 7 foci and 5 card counts allow 1714 per run.
    // The lower limit of 1 keeps a small budget from giving runs that cannot start.
    const std::int64_t perRun =
        std::max<std::int64_t>(1, budget / static_cast<std::int64_t>(foci.size() * static_cast<std::size_t>(most - least + 1)));
    Search* s = &search;
    std::int64_t spent = 0;
    for (int n = least; n <= most && spent < budget; ++n) {
        for (const Focus& f : foci) {
            // The smaller limit keeps the last run within what is left of the total budget.
            Search one(challenge, formation, placed, open, pool, std::min(perRun, budget - spent));
            one.setFill(n);
            one.run(f);
            spent += one.nodes;
            if (one.found) {
                out.found = true;
                out.chosen = one.best;
                out.nodes = spent;
                placeWhereTheyFit(challenge, formation, placed, open, club, out.chosen);
                return out;
            }
            // Only a strictly better result replaces the kept one, so on a tie the earlier run,
            // with no more cards than the later one, explains the failure.
            if (one.bestSolved > search.bestSolved) {
                search.bestSolved = one.bestSolved;
                search.bestEvaluation = one.bestEvaluation;
            }
            if (spent >= budget)
                break;
        }
    }
    out.nodes = spent;
    // The first objective the best squad still missed.
    const Evaluation& e = s->bestEvaluation;
    // The lists in the evaluation follow the order of the objectives, so the position also names
    // the failing objective.
    for (std::size_t i = 0; i < e.done.size(); ++i)
        if (!e.done[i]) {
            out.failing = static_cast<int>(i);
            out.measured = e.measured[i];
            break;
        }
    // If no run reached a complete squad, the evaluation is empty and the first objective is
    // reported.
    if (out.failing < 0 && !challenge.objectives.empty())
        out.failing = 0;
    return out;
}

std::string describeShortfall(const FinderResult& r, const Challenge& challenge,
                              const std::function<std::string(const Objective&)>& nameOf,
                              const std::function<std::string(const Objective&)>& labelOf) {
    // Guards the index below; it also covers a result that names no failing objective.
    if (r.failing < 0 || r.failing >= static_cast<int>(challenge.objectives.size()))
        return "no open slot to fill";
    const Objective& o = challenge.objectives[static_cast<std::size_t>(r.failing)];
    // Only the early count check sets `missing`; a failed search reports the best value reached
    // against the required one instead.
    if (r.missing > 0)
        return nameOf(o) + " needs " + std::to_string(r.missing) + " more player" + (r.missing == 1 ? "" : "s");
    return nameOf(o) + ": best " + std::to_string(r.measured) + ", needs " + labelOf(o) + " " +
           std::to_string(o.required);
}

} // namespace tavrin::challenges
