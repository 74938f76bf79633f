// Costs of the challenge screen: measuring and judging every objective after
// one change of a full pitch (goal under 100 us), and "Find a solution" over
// every shipped challenge on a club of 5,000 cards (goal: the slowest under
// 1 s; the counters report the slowest and the mean, in ms).
#include "challenges/SbcFinder.h"
#include "challenges/SbcRules.h"
#include "data/Sqlite.h"
#include "data/catalogue/Validator.h"
#include "platform/core/Paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <map>

namespace {

using namespace tavrin;
using namespace tavrin::challenges;

// Reads the packaged databases into one shared, read-only data set and runs both benchmarks on it.
// The set joins each challenge's witness squad to the cards it names and builds a club that holds
// those cards plus a filler of other active ones. The first benchmark times only the judging of a
// prepared pitch. The second rebuilds the starting state of each challenge and puts its own clock
// around the search, so its counters leave out the parsing.
struct Shipped {
    std::vector<data::Record> infos;
    std::map<std::string, std::array<std::string, kSlots>> witnesses;
    data::RecordMap formations;
    std::map<std::string, data::PlayerRecord> cards;
    data::PlayerList club;
};

const Shipped& shipped() {
    static Shipped loaded = [] {
        Shipped s;
        const auto dir = paths::packaged();
        data::Connection info(dir / "info20.db");
        for (data::Statement q(info, "SELECT * FROM sbcinfo"); q.step();)
            s.infos.push_back(q.row());
        for (data::Statement q(info, std::string("SELECT * FROM ") + content::kWitnessTable); q.step();) {
            // Column 0 holds the challenge id, so slot i comes from column i + 1.
            data::Record r = q.row();
            for (std::size_t i = 0; i < kSlots; ++i)
                s.witnesses[data::text(r, 0)][i] = data::text(r, i + 1);
        }
        for (data::Statement q(info, "SELECT * FROM formations"); q.step();) {
            data::Record r = q.row();
            s.formations.insert(data::text(r, 0), r);
        }
        data::Connection players(dir / "players20.db");
        for (const auto& [id, keys] : s.witnesses)
            for (const auto& key : keys) {
                // An empty key is a slot without a card, and a card used by several witnesses is
                // read once.
                if (key.empty() || s.cards.count(key))
                    continue;
                // A key is the card's ID, a colon and its table: "17:gr" reads ID 17 from gr. A
                // table name cannot be a bound parameter, so it is quoted into the text while the
                // ID is bound.
                const auto colon = key.find(':');
                data::Statement q(players, "SELECT * FROM " + data::quoteIdentifier(key.substr(colon + 1)) +
                                               " WHERE ID = ?");
                q.bind(1, data::SqlValue(key.substr(0, colon)));
                if (q.step())
                    s.cards[key] = data::decodePlayer(q.row());
            }
        // The copy count goes in as one more text column at the end of the encoded row, and
        // decoding that longer row gives the club entry.
        auto add = [&](const data::PlayerRecord& card, int copies) {
            data::Record r = data::encodePlayer(card);
            r.push_back(std::to_string(copies));
            s.club.push_back(data::decodePlayer(r));
        };
        // Witness cards go in before the size limit applies, so the limit cannot crowd them out.
        for (const auto& [key, card] : s.cards)
            add(card, 2);
        for (const char* quality : {"bc", "br", "sc", "sr", "gc", "gr"})
            for (data::Statement q(players, std::string("SELECT * FROM ") + quality + " WHERE ISACTIVE = 1");
                 q.step() && s.club.size() < 5000;) {
                const data::PlayerRecord r = data::decodePlayer(q.row());
                // Only even IDs fill the club (8 goes in, 7 does not), and witness cards are
                // skipped so that none is listed twice.
                if (!s.cards.count(data::playerKey(r)) && std::stoi(r.id) % 2 == 0)
                    add(r, 1);
            }
        return s;
    }();
    return loaded;
}

void BM_EvaluateAfterOneChange(benchmark::State& state) {
    const Shipped& s = shipped();
    // The challenge with the most objectives, on its witness squad.
    const data::Record* row = &s.infos.front();
    for (const auto& r : s.infos)
        if (parseChallenge(r).objectives.size() > parseChallenge(*row).objectives.size())
            row = &r;
    Challenge c = parseChallenge(*row);
    auto f = *squads::formationNamed(s.formations, c.formation);
    std::array<SbcCard, kSlots> cards;
    SbcPitch pitch{};
    const auto& keys = s.witnesses.at(c.id);
    for (std::size_t i = 0; i < kSlots; ++i)
        if (!keys[i].empty()) {
            cards[i] = sbcCard(s.cards.at(keys[i]));
            pitch[i] = &cards[i];
        }
    for (auto _ : state) {
        // The swap alternates between two line-ups, since every second pass restores the first.
        std::swap(pitch[1], pitch[2]); // one change
        benchmark::DoNotOptimize(evaluate(c, f, pitch).solved);
    }
    state.counters["objectives"] = static_cast<double>(c.objectives.size());
}
BENCHMARK(BM_EvaluateAfterOneChange);

void BM_FindEveryShippedChallenge(benchmark::State& state) {
    const Shipped& s = shipped();
    double slowest = 0, total = 0;
    int runs = 0, found = 0;
    std::string slowestId;
    for (auto _ : state) {
        for (const auto& row : s.infos) {
            Challenge c = parseChallenge(row);
            auto f = *squads::formationNamed(s.formations, c.formation);
            // The pitch keeps pointers to these cards, and a deque's push_back leaves existing
            // elements in place where a vector could move them.
            std::deque<SbcCard> presets;
            SbcPitch placed{};
            std::array<bool, kSlots> open;
            open.fill(true);
            for (const Preset& p : c.presets) {
                // Every preset closes its slot to the search, but a locked one, or one whose card
                // was not loaded, leaves that slot empty.
                open[static_cast<std::size_t>(p.slot)] = false;
                if (!p.locked() && s.cards.count(p.playerKey)) {
                    presets.push_back(sbcCard(s.cards.at(p.playerKey)));
                    placed[static_cast<std::size_t>(p.slot)] = &presets.back();
                }
            }
            const auto t0 = std::chrono::steady_clock::now();
            FinderResult r = findSolution(c, f, placed, open, s.club);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            found += r.found ? 1 : 0;
            total += ms;
            ++runs;
            if (ms > slowest) {
                slowest = ms;
                slowestId = c.id;
            }
        }
    }
    state.counters["slowest_ms"] = slowest;
    // Counters hold only doubles, so the id is reported as a number, or 0 if no search took
    // measurable time.
    state.counters["slowest_id"] = std::stod(slowestId.empty() ? "0" : slowestId);
    state.counters["mean_ms"] = runs ? total / runs : 0;
    state.counters["found_share"] = runs ? static_cast<double>(found) / runs : 0;
    state.counters["club"] = static_cast<double>(s.club.size());
}
// One iteration is already a pass over every challenge, so the library is kept from repeating it
// to fill its minimum time.
BENCHMARK(BM_FindEveryShippedChallenge)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
