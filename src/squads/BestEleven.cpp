// The Best XI search.
#include "squads/BestEleven.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace tavrin::squads {

namespace {

// Picks club cards for the free slots by turning cards into small numbers once and then scoring
// many assignments on those numbers alone. bestEleven builds a Search, whose constructor fills
// cards_, the fits, the links and the slot pools; run then either tries the combinations in full
// or makes greedy fills and improves the best of them. An assignment holds one index into cards_
// per slot, and nameUses_ counts the names in play, so the steps that fill slots must take and
// release names in pairs. The winner is scored again with squadUpdate and dropped unless it beats
// the placed cards.
struct Compact {
    int rating = 0;
    bool rated = false;
    int name = 0;
    int nation = 0, club = 0, league = 0; // 0: empty text
    bool special = false;
    int position = 0;
};

// Gives equal texts the same small id, so that later comparisons are between integers. texts_
// starts with one empty string, which occupies id 0 and makes the first real text id 1.
class Interner {
public:
    // 0 for the empty text.
    int id(const std::string& s) {
        if (s.empty())
            return 0;
        // The size is read before the text is appended, so the id is the index the text is about
        // to get. For a text seen before, emplace keeps the stored id and nothing is appended.
        auto [it, added] = ids_.emplace(s, static_cast<int>(texts_.size()));
        if (added)
            texts_.push_back(s);
        return it->second;
    }
    int size() const { return static_cast<int>(texts_.size()); }
    const std::string& text(int id) const { return texts_[static_cast<std::size_t>(id)]; }

private:
    std::unordered_map<std::string, int> ids_;
    std::vector<std::string> texts_{std::string()};
};

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

class Search {
public:
    // The order of the steps matters: buildFits needs the finished cards_, and buildSlotPools
    // needs the fits. nameUses_ is sized only after the last card was compacted, because each card
    // can add a name.
    Search(const Formation& f, const Pitch& placed, const std::vector<SquadCard>& club, const BestElevenOptions& o)
        : options_(o) {
        // Position codes of the slots and cards, and their fits.
        for (int s = 0; s < kSlots; ++s)
            slotPosition_[s] = positions_.id(f.slots[static_cast<std::size_t>(s)].position);
        for (int s = 0; s < kSlots; ++s) {
            const SquadCard* c = placed[static_cast<std::size_t>(s)];
            if (!c)
                continue;
            fixed_[s] = static_cast<int>(cards_.size());
            cards_.push_back(compact(*c));
            placedKeys_.push_back(c->key);
        }
        // From this index on cards_ holds club cards only, and clubIndex_ runs parallel to that
        // part. With 3 placed cards, cards_[5] is the card at club[clubIndex_[2]].
        firstClubCard_ = static_cast<int>(cards_.size());
        for (std::size_t i = 0; i < club.size(); ++i) {
            const SquadCard& c = club[i];
            if (c.ratingMalformed)
                continue;
            if (std::find(placedKeys_.begin(), placedKeys_.end(), c.key) != placedKeys_.end())
                continue;
            Compact k = compact(c);
            if (placedName(k.name))
                continue;
            cards_.push_back(k);
            clubIndex_.push_back(static_cast<int>(i));
        }
        buildFits();
        for (const FormationLink& l : f.links)
            links_.push_back({l.a, l.b});
        nameUses_.assign(static_cast<std::size_t>(names_.size()), 0);
        // The names of the placed cards stay counted for the life of the search; the fill steps
        // add and remove their own cards on top of that.
        for (int s = 0; s < kSlots; ++s)
            if (fixed_[s] >= 0)
                ++nameUses_[static_cast<std::size_t>(cards_[static_cast<std::size_t>(fixed_[s])].name)];
        buildSlotPools();
    }

    // Scores the placed cards alone first, as the mark that a filling has to beat. With no free
    // slot or no club card to choose from it returns at once with nothing chosen.
    BestElevenResult run() {
        BestElevenResult r;
        Assignment start = fixed_;
        r.before = evaluate(start);
        std::vector<int> free;
        for (int s = 0; s < kSlots; ++s)
            if (fixed_[s] < 0)
                free.push_back(s);
        if (free.empty() || cards_.size() == static_cast<std::size_t>(firstClubCard_)) {
            r.after = r.before;
            r.evaluations = evaluations_;
            return r;
        }
        free_ = free;

        // Few enough ways to fill the slots: try them all.
        double ways = 1;
        // Each pool counts one more for leaving the slot empty, and the product is a double
        // because eleven large pools would overflow an integer. The default budget allows 750,000
        // ways: two slots with 500 candidates give 501 x 501 = 251,001 and are searched in full,
        // three with 100 give 101 x 101 x 101 = 1,030,301 and are not.
        for (int s : free)
            ways *= static_cast<double>(pools_[s].size() + 1);
        if (ways <= static_cast<double>(options_.maxEvaluations) / 2) {
            Assignment a = fixed_, best = fixed_;
            int bestScore = r.before;
            exhaustive(a, 0, best, bestScore);
            return finish(r, best, bestScore);
        }

        // Greedy fills: the whole club, then each strong group first.
        std::vector<std::pair<int, Assignment>> starts;
        auto greedyFrom = [&](const std::vector<char>* preferred) {
            Assignment a = greedy(preferred);
            starts.push_back({evaluate(a), a});
        };
        greedyFrom(nullptr);
        for (const auto& group : strongGroups())
            greedyFrom(&group);
        // The stable sort keeps the whole-club fill ahead of a group fill with the same score, so
        // the choice of starts is repeatable.
        std::stable_sort(starts.begin(), starts.end(),
                         [](const auto& x, const auto& y) { return x.first > y.first; });

        // The best greedy fill is already an answer, so there is one to return even when the
        // budget leaves nothing for improve.
        Assignment best = starts.front().second;
        int bestScore = starts.front().first;
        int improvedCount = std::min<int>(options_.improvedStarts, static_cast<int>(starts.size()));
        for (int i = 0; i < improvedCount && withinBudget(); ++i) {
            Assignment a = starts[static_cast<std::size_t>(i)].second;
            int score = improve(a);
            if (score > bestScore) {
                bestScore = score;
                best = a;
            }
        }

        return finish(r, best, bestScore);
    }

private:
    using Assignment = std::array<int, kSlots>; // index into cards_, -1 empty

    // Only a strictly higher score is written to the result; on a tie chosen keeps its -1
    // everywhere. Indexes into cards_ are turned back into indexes into the caller's club here.
    BestElevenResult& finish(BestElevenResult& r, const Assignment& best, int bestScore) {
        r.evaluations = evaluations_;
        if (bestScore <= r.before) {
            r.after = r.before;
            return r;
        }
        for (int s : free_)
            if (best[s] >= 0)
                r.chosen[static_cast<std::size_t>(s)] = clubIndex_[static_cast<std::size_t>(best[s] - firstClubCard_)];
        r.after = bestScore;
        return r;
    }

    // Every way to fill free_[k..]; a slot stays empty only when no card
    // is left for it.
    void exhaustive(Assignment& a, std::size_t k, Assignment& best, int& bestScore) {
        if (k == free_.size()) {
            int v = evaluate(a);
            if (v > bestScore) {
                bestScore = v;
                best = a;
            }
            return;
        }
        const int s = free_[k];
        bool any = false;
        for (int c : pools_[s]) {
            if (!usable(c))
                continue;
            any = true;
            // The name is taken while the deeper slots are filled and given back afterwards, so
            // two cards of one name never stand in the same assignment.
            use(c, +1);
            a[s] = c;
            exhaustive(a, k + 1, best, bestScore);
            use(c, -1);
        }
        // Removes the last card tried, so that the branch below scores the slot as empty.
        a[s] = -1;
        if (!any)
            exhaustive(a, k + 1, best, bestScore);
    }

    // A missing or malformed rating becomes 0 with rated false: evaluate then leaves the card out
    // of the rating but still counts its links and fit.
    Compact compact(const SquadCard& c) {
        Compact k;
        k.rated = c.rating.has_value() && !c.ratingMalformed;
        k.rating = k.rated ? *c.rating : 0;
        // A nameless card goes by its key, or else all nameless cards would share one name and
        // only one of them could be used.
        k.name = names_.id(lowerAscii(c.name.empty() ? "#" + c.key : c.name));
        k.nation = groups_[0].id(c.nation);
        k.club = groups_[1].id(c.club);
        k.league = groups_[2].id(c.league);
        k.special = isSpecialQuality(c.quality);
        k.position = positions_.id(c.position);
        return k;
    }

    bool placedName(int name) const {
        for (int s = 0; s < kSlots; ++s)
            if (fixed_[s] >= 0 && cards_[static_cast<std::size_t>(fixed_[s])].name == name)
                return true;
        return false;
    }

    void buildFits() {
        fitBySlot_.assign(cards_.size(), {});
        std::unordered_map<long long, int> memo;
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            for (int s = 0; s < kSlots; ++s) {
                // Joins the two ids into one key, for example card position 7 and slot position 3
                // into 700003. Slot positions are interned first, so their ids are at most 11 and
                // keys cannot collide. positionFit thus runs once per distinct pair instead of
                // once per card and slot.
                long long key = static_cast<long long>(cards_[i].position) * 100000 + slotPosition_[s];
                auto it = memo.find(key);
                if (it == memo.end())
                    it = memo.emplace(key, positionFit(positions_.text(cards_[i].position),
                                                       positions_.text(slotPosition_[s])))
                             .first;
                fitBySlot_[i][static_cast<std::size_t>(s)] = static_cast<signed char>(it->second);
            }
        }
    }

    // Candidates of each free slot: every card that fits it at least partly,
    // and the best-rated others (a card out of position can still be the
    // best choice in a thin club).
    void buildSlotPools() {
        constexpr std::size_t kOutOfPosition = 24;
        for (int s = 0; s < kSlots; ++s) {
            std::vector<int> fits, others;
            for (int i = firstClubCard_; i < static_cast<int>(cards_.size()); ++i)
                (fitBySlot_[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)] > 0 ? fits : others).push_back(i);
            auto byRating = [&](int a, int b) {
                return cards_[static_cast<std::size_t>(a)].rating > cards_[static_cast<std::size_t>(b)].rating;
            };
            // Unrated cards carry rating 0 and sort to the end, so they are the first to go when
            // the list is cut.
            std::stable_sort(others.begin(), others.end(), byRating);
            if (others.size() > kOutOfPosition)
                others.resize(kOutOfPosition);
            std::stable_sort(fits.begin(), fits.end(), byRating);
            // Fitting cards stay in front of the others whatever the ratings. improvePairs relies
            // on this, since it looks only at the head of each pool.
            fits.insert(fits.end(), others.begin(), others.end());
            pools_[s] = std::move(fits);
        }
    }

    // The strongest clubs, nations and leagues: most cards, then the best
    // ratings; each as a mask over cards_.
    std::vector<std::vector<char>> strongGroups() {
        std::vector<std::vector<char>> out;
        for (int kind = 0; kind < 3; ++kind) {
            std::unordered_map<int, std::pair<int, long long>> stat; // id -> (count, rating sum)
            for (int i = firstClubCard_; i < static_cast<int>(cards_.size()); ++i) {
                const Compact& c = cards_[static_cast<std::size_t>(i)];
                // The kinds run club, nation, league, which is not the order of groups_. Ids are
                // comparable only within one kind.
                int id = kind == 0 ? c.club : kind == 1 ? c.nation : c.league;
                if (id == 0)
                    continue;
                auto& st = stat[id];
                ++st.first;
                st.second += c.rating;
            }
            std::vector<std::pair<int, std::pair<int, long long>>> ranked(stat.begin(), stat.end());
            std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
                // Counts above 11 are treated as equal, since a squad has no room for more. Groups
                // of 14 and 12 cards therefore tie, and the rating sum decides.
                if (std::min(a.second.first, 11) != std::min(b.second.first, 11))
                    return std::min(a.second.first, 11) > std::min(b.second.first, 11);
                if (a.second.second != b.second.second)
                    return a.second.second > b.second.second;
                // The map yields its entries in no fixed order, so the id settles full ties and
                // keeps the ranking repeatable.
                return a.first < b.first;
            });
            for (int g = 0; g < options_.groupStarts && g < static_cast<int>(ranked.size()); ++g) {
                // The list is sorted by count, so every later group is as small. A single card has
                // no partner in the group to link with.
                if (ranked[static_cast<std::size_t>(g)].second.first < 2)
                    break;
                std::vector<char> mask(cards_.size(), 0);
                for (int i = firstClubCard_; i < static_cast<int>(cards_.size()); ++i) {
                    const Compact& c = cards_[static_cast<std::size_t>(i)];
                    int id = kind == 0 ? c.club : kind == 1 ? c.nation : c.league;
                    mask[static_cast<std::size_t>(i)] = id == ranked[static_cast<std::size_t>(g)].first;
                }
                out.push_back(std::move(mask));
            }
        }
        return out;
    }

    // A soft limit: callers ask between steps, so a step already begun can run past it by its own
    // evaluations.
    bool withinBudget() const { return evaluations_ < options_.maxEvaluations; }

    // Tells whether the card's name is free. A caller that wants to replace a card has to release
    // it first, or the other cards of that name stay barred.
    bool usable(int card) const {
        return nameUses_[static_cast<std::size_t>(cards_[static_cast<std::size_t>(card)].name)] == 0;
    }
    void use(int card, int delta) {
        nameUses_[static_cast<std::size_t>(cards_[static_cast<std::size_t>(card)].name)] += delta;
    }

    // Fills the free slots one after the other with the card that raises the
    // overall most; cards of `preferred` are taken whenever one fits the slot.
    Assignment greedy(const std::vector<char>* preferred) {
        Assignment a = fixed_;
        for (int s : free_) {
            int bestCard = -1, bestScore = -1;
            bool preferredFits = false;
            if (preferred)
                for (int c : pools_[s])
                    if ((*preferred)[static_cast<std::size_t>(c)] && usable(c) &&
                        fitBySlot_[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] > 0) {
                        preferredFits = true;
                        break;
                    }
            for (int c : pools_[s]) {
                if (!usable(c))
                    continue;
                // Once one card of the group fits the slot, only the group's cards compete for it,
                // including those out of position. If none fits, the whole pool competes.
                if (preferredFits && !(*preferred)[static_cast<std::size_t>(c)])
                    continue;
                a[s] = c;
                // The score covers the slots filled so far, so a card's links to slots still empty
                // count for nothing yet. This is why the later improvement can pay.
                int score = evaluate(a);
                if (score > bestScore) {
                    bestScore = score;
                    bestCard = c;
                }
            }
            a[s] = bestCard;
            if (bestCard >= 0)
                use(bestCard, +1);
        }
        // Hands the names back, so that the next fill starts with only the placed cards counted.
        for (int s : free_)
            if (a[s] >= 0)
                use(a[s], -1);
        return a;
    }

    // Replaces one card or swaps two free slots while that raises the
    // overall; returns the final overall.
    int improve(Assignment& a) {
        // greedy released these names when it returned, so they are taken again before any
        // candidate is tested.
        for (int s : free_)
            if (a[s] >= 0)
                use(a[s], +1);
        int score = evaluate(a);
        bool better = true;
        // A move is kept only when the score strictly rises. Moves between equal scores could go
        // round in a circle and use up the budget.
        while (better && withinBudget()) {
            better = false;
            for (int s : free_) {
                int old = a[s];
                int bestCard = old, bestScore = score;
                // The slot's own card is released while its candidates are tried, so another card
                // with the same name can take its place.
                if (old >= 0)
                    use(old, -1);
                for (int c : pools_[s]) {
                    if (c == old || !usable(c))
                        continue;
                    a[s] = c;
                    int v = evaluate(a);
                    if (v > bestScore) {
                        bestScore = v;
                        bestCard = c;
                    }
                }
                a[s] = bestCard;
                if (bestCard >= 0)
                    use(bestCard, +1);
                if (bestScore > score) {
                    score = bestScore;
                    better = true;
                }
                if (!withinBudget())
                    break;
            }
            for (std::size_t i = 0; i < free_.size() && withinBudget(); ++i)
                for (std::size_t j = i + 1; j < free_.size(); ++j) {
                    // A swap needs no change to nameUses_, because the same cards stay in play.
                    // One of the two slots may be empty, in which case the card simply moves.
                    std::swap(a[free_[i]], a[free_[j]]);
                    int v = evaluate(a);
                    if (v > score) {
                        score = v;
                        better = true;
                    } else {
                        std::swap(a[free_[i]], a[free_[j]]);
                    }
                }
            // Stuck: try changing two slots at once among the best
            // candidates of each (a link pays only when both ends change).
            if (!better && withinBudget())
                better = improvePairs(a, score);
        }
        for (int s : free_)
            if (a[s] >= 0)
                use(a[s], -1);
        return score;
    }

    // One move of two free slots to two other cards; true when it raised
    // `score` (the assignment then holds the move).
    bool improvePairs(Assignment& a, int& score) {
        // At most 24 x 24 = 576 evaluations per pair of slots. With eleven free slots there are 55
        // pairs, or 31,680 evaluations for a full pass without a gain.
        constexpr std::size_t kTop = 24;
        for (std::size_t i = 0; i < free_.size(); ++i)
            for (std::size_t j = i + 1; j < free_.size(); ++j) {
                const int s = free_[i], t = free_[j];
                const int oldS = a[s], oldT = a[t];
                if (oldS >= 0)
                    use(oldS, -1);
                if (oldT >= 0)
                    use(oldT, -1);
                int bestS = oldS, bestT = oldT, best = score;
                const auto& ps = pools_[s];
                const auto& pt = pools_[t];
                for (std::size_t x = 0; x < ps.size() && x < kTop; ++x) {
                    const int c = ps[x];
                    if (!usable(c))
                        continue;
                    // Takes the first card's name before the second is chosen, so the pair cannot
                    // share one.
                    use(c, +1);
                    for (std::size_t y = 0; y < pt.size() && y < kTop; ++y) {
                        const int d = pt[y];
                        if (!usable(d))
                            continue;
                        a[s] = c;
                        a[t] = d;
                        int v = evaluate(a);
                        if (v > best) {
                            best = v;
                            bestS = c;
                            bestT = d;
                        }
                    }
                    use(c, -1);
                }
                // Puts in the best pair, or the old cards when nothing beat them, and takes their
                // names again. Both returns below thus leave nameUses_ in step with the
                // assignment.
                a[s] = bestS;
                a[t] = bestT;
                if (bestS >= 0)
                    use(bestS, +1);
                if (bestT >= 0)
                    use(bestT, +1);
                if (best > score) {
                    score = best;
                    // Stops at the first pair of slots that gains, so that improve goes back to
                    // its cheaper single moves.
                    return true;
                }
                if (!withinBudget())
                    return false;
            }
        return false;
    }

    // rating + chemistry of an assignment, by the rules of squadUpdate.
    int evaluate(const Assignment& a) {
        ++evaluations_;
        int sum[kSlots] = {};
        int count[kSlots] = {};
        for (const auto& [x, y] : links_) {
            // A link counts only with both ends filled; an empty neighbour adds neither strength
            // nor to the number of links.
            if (a[x] < 0 || a[y] < 0)
                continue;
            const Compact& p = cards_[static_cast<std::size_t>(a[x])];
            const Compact& q = cards_[static_cast<std::size_t>(a[y])];
            // The tests for a non-zero id keep two cards with an empty club, nation or league from
            // counting as a match.
            int strength = linkRule(p.club && p.club == q.club, p.nation && p.nation == q.nation,
                                    p.league && p.league == q.league, p.special || q.special)
                               .strength;
            sum[x] += strength;
            sum[y] += strength;
            ++count[x];
            ++count[y];
        }
        int chemistry = 0;
        long long ratingSum = 0;
        int ratings[kSlots];
        int rated = 0;
        for (int s = 0; s < kSlots; ++s) {
            if (a[s] < 0)
                continue;
            const Compact& c = cards_[static_cast<std::size_t>(a[s])];
            chemistry += linkChemistry(fitBySlot_[static_cast<std::size_t>(a[s])][static_cast<std::size_t>(s)],
                                       sum[s], count[s]);
            if (c.rated) {
                ratings[rated++] = c.rating;
                ratingSum += c.rating;
            }
        }
        // The cap comes before the misfit cost. A raw chemistry of 112 with one misfit gives 100 -
        // 10 = 90; taking the cost off first would give 102, capped to 100, and hide it.
        chemistry = std::min(chemistry, kMaxChemistry);
        for (int s = 0; s < kSlots; ++s)
            if (a[s] >= 0)
                chemistry -= misfitCost(fitBySlot_[static_cast<std::size_t>(a[s])][static_cast<std::size_t>(s)]);
        const float fsum = static_cast<float>(ratingSum);
        // The divisor is 11 however many cards are rated, so each empty slot pulls the average
        // down.
        const float avg = fsum / 11.0f;
        float extra = 0.0f;
        for (int i = 0; i < rated; ++i)
            if (static_cast<float>(ratings[i]) > avg)
                extra += static_cast<float>(ratings[i]) - avg;
        // What each rating has above the average is added once more. Ten cards of 80 and one of 91
        // sum to 891, average 81, extra 10: 901 / 11 = 81.9, rounded to 82.
        const long long r1 = std::llrint(fsum + extra);
        const int rating = static_cast<int>(std::llrint(static_cast<float>(r1) / 11.0f));
        return rating + chemistry;
    }

    BestElevenOptions options_;
    Interner names_, positions_;
    std::array<Interner, 3> groups_; // nation, club, league
    std::array<int, kSlots> slotPosition_{};
    // Starts at -1 throughout, because 0 would be a real index into cards_.
    Assignment fixed_ = [] {
        Assignment a;
        a.fill(-1);
        return a;
    }();
    std::vector<Compact> cards_;
    std::vector<std::string> placedKeys_;
    // The caller's index of each club card. It must grow together with cards_, since finish looks
    // it up by distance from firstClubCard_.
    std::vector<int> clubIndex_;
    int firstClubCard_ = 0;
    std::vector<std::array<signed char, kSlots>> fitBySlot_;
    std::vector<std::pair<int, int>> links_;
    // Uses per name id, not per card, so different cards of one player exclude each other.
    std::vector<int> nameUses_;
    std::array<std::vector<int>, kSlots> pools_;
    std::vector<int> free_;
    long evaluations_ = 0;
};

} // namespace

BestElevenResult bestEleven(const Formation& formation, const Pitch& placed, const std::vector<SquadCard>& club,
                            const BestElevenOptions& options) {
    Search search(formation, placed, club, options);
    BestElevenResult r = search.run();
    // The compact rules must agree with the squad update; the answer is what
    // the update says, and never below the squad as it was.
    Pitch result = placed;
    // Slots without a choice keep the placed card or stay empty. The pointers go into the caller's
    // club, which has to outlive only this call.
    for (int s = 0; s < kSlots; ++s)
        if (r.chosen[static_cast<std::size_t>(s)] >= 0)
            result[static_cast<std::size_t>(s)] = &club[static_cast<std::size_t>(r.chosen[static_cast<std::size_t>(s)])];
    // Replaces the value from the search, which had the misfit costs taken off. With an overall of
    // 150 and one placed misfit the search holds 140, and this line makes it 150.
    r.before = squadUpdate(formation, placed).overall();
    r.scoreBefore = bestElevenScore(formation, placed);
    const int after = squadUpdate(formation, result).overall();
    const int scoreAfter = bestElevenScore(formation, result);
    // Gives up the whole choice, not single cards, when the score did not rise or the overall
    // fell.
    if (scoreAfter <= r.scoreBefore || after < r.before) {
        r.chosen.fill(-1);
        r.after = r.before;
        r.scoreAfter = r.scoreBefore;
    } else {
        r.after = after;
        r.scoreAfter = scoreAfter;
    }
    return r;
}

// A fit of 2 or more costs nothing, and a negative one counts as no fit.
int misfitCost(int positionFit) {
    return positionFit <= 0 ? kMisfitCost : positionFit == 1 ? kPartialFitCost : 0;
}

// positionChem serves as the fit here. The cost comes off after overall() is complete, which is
// the same order as in evaluate.
int bestElevenScore(const Formation& formation, const Pitch& pitch) {
    const SquadUpdate u = squadUpdate(formation, pitch);
    int score = u.overall();
    for (int s = 0; s < kSlots; ++s)
        if (pitch[static_cast<std::size_t>(s)])
            score -= misfitCost(u.positionChem[static_cast<std::size_t>(s)]);
    return score;
}

} // namespace tavrin::squads
