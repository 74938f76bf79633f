// A headless game over a temporary data folder holding a small catalogue:
// the store's and saved packs' controllers (and the shell's and cards') are
// registered, the packaged scenes are loaded from the build, and the scenes
// these screens leave for ("PackOpening", "StartScene") are empty stand-ins,
// so a test sees which one was asked for without running it.
#pragma once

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

struct StoreFixture {
    std::filesystem::path dir;
    data::fixture::Catalogue catalogue = data::fixture::Catalogue::standard();
    std::shared_ptr<SilentAudio> audio = std::make_shared<SilentAudio>();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::unique_ptr<Driver> driver;

    explicit StoreFixture(const std::string& today = "2026-12-22") { // a Tuesday
        dir = std::filesystem::temp_directory_path() /
              ("tavrin-store-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        store::registerControllers();
        packload::registerControllers();
        Audio::install(audio);
        catalogue.packs = {
            packRow("1", "0"),     packRow("70", "-1"),         packRow("2", "2500"),
            packRow("3", "10000"), packRow("60", "30000", "1"), packRow("62", "20000", "3"),
        };
        DriverOptions o;
        o.dataDir = dir;
        o.today = Date::parse(today);
        driver = std::make_unique<Driver>(o);
        Browser::install(browser);
        for (const char* name : {"PackOpening", "StartScene"})
            driver->engine().scenes().registerScene(name, [](View&) {});
        writeCatalogue();
    }
    ~StoreFixture() {
        driver.reset();
        Browser::install(nullptr);
        Audio::install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Writes the catalogue into the data folder (an empty club included).
    void writeCatalogue() { catalogue.write(dir); }

    Preferences& prefs() { return Preferences::global(); }
    HeadlessAdverts& adverts() { return dynamic_cast<HeadlessAdverts&>(Adverts::global()); }

    data::RecordList sql(const std::string& file, const std::string& query) {
        data::dbAccess db(dir);
        db.OpenDB(file);
        auto rows = db.query(query);
        db.CloseDB();
        return rows;
    }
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
    std::vector<std::string> alerts() const { return driver->alerts(); }
    std::string lastAlert() const {
        auto a = alerts();
        return a.empty() ? "" : a.back();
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
