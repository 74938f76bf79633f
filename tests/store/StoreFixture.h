// A headless game over a temporary data folder holding a small catalogue:
// the store's and saved packs' controllers (and the shell's and cards') are
// registered, the packaged scenes are loaded from the build, and the scenes
// these screens leave for ("PackOpening", "StartScene") are empty stand-ins,
// so a test sees which one was asked for without running it.
#pragma once

#include "../support/HeadlessGame.h"
#include "cards/CardsSetup.h"
#include "data/PreferenceKeys.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "packload/PackloadSetup.h"
#include "platform/core/Journal.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "platform/services/Adverts.h"
#include "platform/services/Browser.h"
#include "platform/services/Preferences.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "store/StoreSetup.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavrin::test {

// One packs row: id, price, weekday; the rest plain (6 cards, no filters).
inline data::Record packRow(const std::string& id, const std::string& price,
                            const std::string& weekday = "", const std::string& positions = "") {
    return {id, id, "6", "", "0", price, "70:25:5", "", positions, "", "-200", "#FFFFFF", weekday};
}

struct StoreFixture : HeadlessGame {
    data::fixture::Catalogue catalogue = data::fixture::Catalogue::standard();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();

    explicit StoreFixture(const std::string& today = "2026-12-22") // a Tuesday
        : HeadlessGame("tavrin-store-") {
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        store::registerControllers();
        packload::registerControllers();
        catalogue.packs = {
            packRow("1", "0"),     packRow("70", "-1"),         packRow("2", "2500"),
            packRow("3", "10000"), packRow("60", "30000", "1"), packRow("62", "20000", "3"),
        };
        DriverOptions o;
        o.today = Date::parse(today);
        start(o);
        Browser::install(browser);
        standIns({"PackOpening", "StartScene"});
        writeCatalogue();
    }
    ~StoreFixture() {
        driver.reset();
        Browser::install(nullptr);
    }

    // Writes the catalogue into the data folder (an empty club included).
    void writeCatalogue() { catalogue.write(dir); }

    Preferences& prefs() { return Preferences::global(); }
    HeadlessAdverts& adverts() { return dynamic_cast<HeadlessAdverts&>(Adverts::global()); }

    void ownPack(const std::string& id, int count) {
        data::dbAccess db(dir);
        db.OpenDB("saved20.db");
        db.query("INSERT INTO savedMyPacks (ID, COUNT) VALUES (?, ?)",
                 {data::SqlValue(std::stoll(id)), data::SqlValue(std::int64_t{count})});
        db.CloseDB();
    }
    void setBalance(std::int64_t coins) { data::fixture::setClubBalance(dir, coins); }
    std::int64_t balance() { return data::fixture::clubBalanceIn(dir); }
    std::string ownedCount(const std::string& id) {
        auto rows = sql("saved20.db", "SELECT COUNT FROM savedMyPacks WHERE ID = " + id);
        return rows.empty() ? "none" : data::text(rows[0], 0);
    }

    // Scene loads recorded since the driver started.
    std::vector<std::string> scenes() const { return journal::texts("scene"); }
    std::string lastScene() const {
        auto s = scenes();
        return s.empty() ? "" : s.back();
    }
    // The names of a list's buttons, in order.
    std::vector<std::string> childNames(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& c : driver->view(path).children())
            if (!c->destroyed())
                out.push_back(c->name());
        return out;
    }
};

} // namespace tavrin::test
