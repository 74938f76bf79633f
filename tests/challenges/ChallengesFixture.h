// A headless game over a temporary data folder with a small catalogue for
// the challenge screens: a 4-4-2 in pitch units, two nations, leagues and
// clubs, a handful of challenges, and cards the test puts into the club
// with a copy count. The shell's, cards', rewards', squads' and challenges'
// controllers are registered; "SbcSelection" is an empty stand-in so a test
// sees it asked for.
#pragma once

#include "../support/HeadlessGame.h"
#include "cards/CardsSetup.h"
#include "challenges/ChallengesSetup.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Journal.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "squads/SquadsSetup.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavrin::test {

inline data::Record textRow(std::initializer_list<const char*> fields) {
    data::Record r;
    for (const char* f : fields)
        r.push_back(f ? data::Field(f) : data::Field());
    return r;
}

// An sbcinfo row: id, formation, then cells 2..16 by index.
inline data::Record sbcInfo(const std::string& id, std::initializer_list<std::pair<int, std::string>> cells) {
    data::Record r(17, std::string());
    r[0] = id;
    r[1] = "4-4-2";
    for (const auto& [i, t] : cells)
        r[static_cast<std::size_t>(i)] = t;
    return r;
}

// Puts `copies` copies of a catalogue card (key "id:quality") into the club
// of the data folder `dir`, with the club log row that keeps the ledger
// check balanced.
inline void ownCopies(const std::filesystem::path& dir, const std::string& key, int copies) {
    data::fixture::setClubCopies(dir, key, copies);
    data::dbAccess db(dir);
    db.OpenDB("saved20.db");
    db.query("INSERT INTO clubLog (at, reason, packId, packs, cards) VALUES ('', 'test', '', 0, ?)",
             {data::SqlValue(std::int64_t{copies})});
    db.CloseDB();
}

struct ChallengesFixture : HeadlessGame {
    data::fixture::Catalogue catalogue;
    std::vector<std::pair<std::string, int>> owned; // key, copies

    explicit ChallengesFixture(bool standInCatalogue = true) : HeadlessGame("tavrin-sbc-") {
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        squads::registerControllers();
        challenges::registerControllers();
        catalogue = data::fixture::Catalogue::standard();
        catalogue.cards.clear();
        catalogue.nations = {{"14", "Norland"}, {"27", "Sudria"}};
        catalogue.leagues = {{"13", "Premier North"}, {"31", "Liga Sur"}};
        catalogue.clubs = {{"10", "13", "Harbor FC"}, {"103", "31", "Real Costa"}};
        data::Record f{"4-4-2"};
        static const int xy[11][2] = {{0, -560},  {-330, -320}, {-115, -360}, {115, -360}, {330, -320}, {-330, -20},
                                      {-115, -60}, {115, -60},   {330, -20},   {-120, 330}, {120, 330}};
        const char* pos[11] = {"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "ST"};
        for (int i = 0; i < 11; ++i)
            f.push_back(std::to_string(xy[i][0]) + ":" + std::to_string(xy[i][1]) + ":" + pos[i]);
        f.push_back("0:2/0:3/1:2/1:5/2:3/2:6/3:4/3:7/4:8/5:6/5:9/6:7/6:9/7:8/7:10/8:10/9:10");
        catalogue.formations = {f};
        catalogue.sbc = {
            textRow({"1", "r#basics", "Basics", "First steps", "1", "", "co#100"}),
            textRow({"2", "r#gold", "Gold", "Gold things", "", "1", "co#500/pa#3:1"}),
            textRow({"21", "r#daily", "Daily", "Again and again", "3", "", ""}),
            textRow({"60", "r#daily", "Daily pair", "Two players", "", "21", "co#50"}),
        };
        // Challenge 2: two players with a gold rare among them, a keeper preset
        // in slot 0 and slot 1 locked.
        catalogue.sbcinfo = {sbcInfo("2", {{2, "mi:2"}, {3, "mi:1.gc"}, {16, "0.1:gr/1.lock"}}),
                             sbcInfo("60", {{2, "ex:2"}})};
        DriverOptions o;
        o.seed = 5;
        start(o);
        standIns({standInCatalogue ? "SbcSelection" : "Sbc", "StartScene"});
        data::prefs::clubName.set("Test FC");
    }

    data::fixture::Card& card(const std::string& id, const std::string& quality, const std::string& name, int rating,
                              const std::string& position, int copies, const std::string& nation = "14",
                              const std::string& club = "10", const std::string& league = "13") {
        data::fixture::Card c;
        c.id = id;
        c.quality = quality;
        c.name = name;
        c.rating = rating;
        c.position = position;
        c.nation = nation;
        c.club = club;
        c.league = league;
        catalogue.cards.push_back(c);
        if (copies > 0)
            owned.push_back({id + ":" + quality, copies});
        return catalogue.cards.back();
    }

    // Writes the catalogue, a club of 1,000 coins and the owned cards.
    void write() {
        catalogue.write(dir);
        data::fixture::setClubBalance(dir, 1000);
        for (const auto& [key, copies] : owned)
            ownCopies(dir, key, copies);
    }

    std::string one(const std::string& query) {
        auto rows = sql("saved20.db", query);
        return rows.empty() || rows[0].empty() ? "none" : data::text(rows[0], 0, "null");
    }
    std::string copies(const std::string& key) {
        const auto colon = key.find(':');
        return one("SELECT COUNT FROM savedPlayers WHERE ID = " + key.substr(0, colon) + " AND CLASSID = '" +
                   key.substr(colon + 1) + "'");
    }

    void open(const std::string& id) {
        data::prefs::choosenSbc.set(id);
        driver->scene("Sbc");
        driver->advance(0.6);
    }
};

} // namespace tavrin::test
