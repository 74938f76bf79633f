// The shipped catalogue in memory: every row of "info20.db" and
// "players20.db" as the content tool builds it, before it is written out.
// Each struct turns into one table row (toRow) in the table's column order,
// so the writer never needs to know what a column means.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace tavrin::content {

using Row = std::vector<std::string>;

struct Nation {
    int id = 0;
    std::string name;
    int culture = 0;  // index into the name banks; not written
    int weight = 1;   // how often players come from here; not written
    Row toRow() const { return {std::to_string(id), name}; }
};

struct League {
    int id = 0;
    std::string name;
    int nation = 0;     // home nation; not written
    int topRating = 0;  // strength of its best club; not written
    Row toRow() const { return {std::to_string(id), name}; }
};

struct Club {
    int id = 0;
    int league = 0;
    std::string name;
    int strength = 0;  // not written
    Row toRow() const { return {std::to_string(id), std::to_string(league), name}; }
};

struct Quality {
    std::string code;
    std::string name;
    std::string sortQuality;
    std::string hiddenColour, textColour, lineColour;
    std::string worth;  // CLASSWORTH of its cards
    Row toRow() const { return {code, name, sortQuality, hiddenColour, textColour, lineColour}; }
};

struct Card {
    int id = 0;
    std::string quality;
    std::string name;
    int rating = 0;
    std::string position;
    std::array<int, 6> attributes{};
    int nation = 0, club = 0, league = 0;
    std::string face;
    std::string worth;
    bool active = true;
    bool drawable = true;
    long long value = 0;
    int person = 0;  // the real-world player this card is a version of; not written

    std::string key() const { return std::to_string(id) + ":" + quality; }
    Row toRow() const {
        Row r{std::to_string(id), quality, name, std::to_string(rating), position};
        for (int a : attributes) r.push_back(std::to_string(a));
        r.push_back(std::to_string(nation));
        r.push_back(std::to_string(club));
        r.push_back(face);
        r.push_back(std::to_string(league));
        r.push_back(worth);
        r.push_back(active ? "1" : "0");
        r.push_back(drawable ? "1" : "0");
        r.push_back(std::to_string(value));
        return r;
    }
};

struct Pack {
    int id = 0;
    int image = 0;
    int count = 6;
    std::string guaranteeQuality;
    int guaranteeRating = 0;
    long long price = 0;
    std::string odds;
    std::string nation, positions, league;
    int labelY = -210;
    std::string labelColour = "#FFFFFF";
    std::string weekday;
    std::string name, description;  // English texts for en.json; not written
    Row toRow() const {
        return {std::to_string(id), std::to_string(image), std::to_string(count), guaranteeQuality,
                std::to_string(guaranteeRating), std::to_string(price), odds, nation, positions,
                league, std::to_string(labelY), labelColour, weekday};
    }
};

struct Slot {
    int x = 0, y = 0;
    std::string position;
};

struct Formation {
    std::string name;
    std::array<Slot, 11> slots;
    std::vector<std::pair<int, int>> links;
    Row toRow() const;
};

struct Sbc {
    std::string id, picture, title, description, category, subcategory, reward;
    Row toRow() const { return {id, picture, title, description, category, subcategory, reward}; }
};

// The seventeen objective cells of one challenge (id, formation, 2..16).
struct SbcInfo {
    std::array<std::string, 17> cells{};
    Row toRow() const { return Row(cells.begin(), cells.end()); }
};

// The squad that proves a challenge solvable: one player key per slot, empty
// for a locked slot. Kept in the catalogue so the validator can re-check it.
struct Witness {
    std::string id;
    std::array<std::string, 11> keys;
};

struct PresavedSquad {
    std::string name, formation;
    std::array<std::string, 11> keys;
    int overall = 0;
    std::string rewards;
    Row toRow() const {
        Row r{name, formation};
        for (const auto& k : keys) r.push_back(k);
        r.push_back(std::to_string(overall));
        r.push_back(rewards);
        return r;
    }
};

struct Catalogue {
    int version = 0;
    std::vector<Nation> nations;
    std::vector<League> leagues;
    std::vector<Club> clubs;
    std::vector<Quality> qualities;
    std::map<std::string, std::vector<Card>> cards;  // by quality code
    std::vector<Pack> packs;
    std::vector<Formation> formations;
    std::vector<Sbc> sbc;
    std::vector<SbcInfo> sbcInfo;
    std::vector<Witness> witnesses;
    std::vector<PresavedSquad> presaved;

    std::size_t cardCount() const {
        std::size_t n = 0;
        for (const auto& [q, v] : cards) n += v.size();
        return n;
    }
};

} // namespace tavrin::content
