// A headless game over a temporary data folder with a small catalogue made
// for the squad screens: formations laid out in pitch units, a handful of
// nations, leagues and clubs, and cards the test puts into the club. The
// shell's, cards' and squads' controllers are registered; "StartScene" is an
// empty stand-in so a test sees it asked for without running it.
#pragma once

#include "../support/HeadlessGame.h"
#include "cards/CardsSetup.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Journal.h"
#include "platform/headless/Driver.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Preferences.h"
#include "shell/ShellSetup.h"
#include "squads/SquadsSetup.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavrin::test {

// A formation row in pitch units: eleven "x:y:POS" slots and the links.
inline data::Record formationRow(const std::string& name, const std::vector<std::string>& positions,
                                 const std::string& links) {
    data::Record r{name};
    static const int xy[11][2] = {{0, -560},  {-330, -320}, {-115, -360}, {115, -360}, {330, -320}, {-330, -20},
                                  {-115, -60}, {115, -60},   {330, -20},   {-120, 330}, {120, 330}};
    for (std::size_t i = 0; i < 11; ++i)
        r.push_back(std::to_string(xy[i][0]) + ":" + std::to_string(xy[i][1]) + ":" + positions[i]);
    r.push_back(links);
    return r;
}

inline const char* k442Links = "0:2/0:3/1:2/1:5/2:3/2:6/3:4/3:7/4:8/5:6/5:9/6:7/6:9/7:8/7:10/8:10/9:10";

struct SquadsFixture : HeadlessGame {
    data::fixture::Catalogue catalogue;

    SquadsFixture() : HeadlessGame("tavrin-squads-") {
        shell::registerControllers();
        cards::registerControllers();
        squads::registerControllers();
        catalogue = data::fixture::Catalogue::standard();
        catalogue.cards.clear();
        catalogue.nations = {{"14", "Norland"}, {"27", "Sudria"}, {"52", "Castavia"}};
        catalogue.leagues = {{"13", "Premier North"}, {"31", "Liga Sur"}};
        catalogue.clubs = {{"10", "13", "Harbor FC"}, {"100", "13", "Mill Town"}, {"103", "31", "Real Costa"},
                           {"106", "13", "North End"}};
        catalogue.formations = {
            formationRow("4-4-2", {"GK", "LB", "CB", "CB", "RB", "LM", "CM", "CM", "RM", "ST", "ST"}, k442Links),
            formationRow("4-3-3", {"GK", "LB", "CB", "CB", "RB", "CM", "CM", "CM", "LW", "ST", "RW"}, k442Links),
        };
        DriverOptions o;
        o.seed = 5;
        start(o);
        standIns({"StartScene"});
        data::prefs::clubName.set("Test FC");
    }

    // Adds a card to the catalogue (call write() afterwards).
    data::fixture::Card& card(const std::string& id, const std::string& quality, const std::string& name,
                              int rating, const std::string& position, const std::string& nation = "14",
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
        return catalogue.cards.back();
    }

    // Writes the catalogue and puts every card of it into the club.
    void write(bool ownAll = true) {
        catalogue.write(dir);
        if (!ownAll)
            return;
        data::dbAccess db(dir);
        for (const auto& c : catalogue.cards) {
            db.OpenDB("saved20.db");
            db.InsertIntoPlayerSave(data::fixture::record(c));
        }
        db.CloseDB();
    }

    data::RecordList sql(const std::string& query, const std::vector<data::SqlValue>& params = {}) {
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        auto rows = db.query(query, params);
        db.CloseDB();
        return rows;
    }

    // A scene holding only the given layout lines (views of a <scene>).
    void sceneOf(const std::string& name, const std::string& body) {
        driver->engine().scenes().registerScene(name, [body, name](View& root) {
            layout::loadSceneText("<scene>\n" + body + "\n</scene>", name, root);
        });
        driver->scene(name);
    }
};

} // namespace tavrin::test
