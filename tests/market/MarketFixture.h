// A headless game over a temporary data folder holding the small standard
// catalogue and an empty club, with the market's controllers (and the
// shell's and cards') registered and an empty stand-in for "StartScene".
// Cards join the club by key with a copy count; the balance is set in the
// club file.
#pragma once

#include "../support/HeadlessGame.h"
#include "cards/CardsSetup.h"
#include "data/dbAccess.h"
#include "data/fixture/DataFixture.h"
#include "market/MarketSetup.h"
#include "platform/core/Journal.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"
#include "shell/ShellSetup.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavrin::test {

inline constexpr const char* kBuyList = "Market/Pages/Buy/ListArea/List/Content";
inline constexpr const char* kSellList = "Market/Pages/Sell/ListArea/List/Content";
inline constexpr const char* kPanel = "CanvasPanels/PlayerPanel";
inline constexpr const char* kConfirm = "CanvasPanels/PlayerPanel/Body/Confirm";
inline constexpr const char* kChoices = "CanvasPanels/ChoicePanel/Body/List/Content";

struct MarketFixture : HeadlessGame {
    data::fixture::Catalogue catalogue = data::fixture::Catalogue::standard();

    MarketFixture() : HeadlessGame("tavrin-market-") {
        shell::registerControllers();
        cards::registerControllers();
        market::registerControllers();
        DriverOptions o;
        o.seed = 5;
        start(o);
        standIns({"StartScene"});
    }

    // Writes the catalogue and an empty club; call after changing cards.
    void write() { catalogue.write(dir); }

    void setBalance(std::int64_t coins) { data::fixture::setClubBalance(dir, coins); }
    std::int64_t balance() { return data::fixture::clubBalanceIn(dir); }

    // Puts `count` copies of a catalogue card into the club.
    void own(const std::string& key, int count) { data::fixture::setClubCopies(dir, key, count); }
    // The copies the club holds of a card, "none" without a row.
    std::string copies(const std::string& key) {
        auto colon = key.find(':');
        auto rows = sql("saved20.db", "SELECT COUNT FROM savedPlayers WHERE ID = " +
                                          key.substr(0, colon) + " AND CLASSID = '" +
                                          key.substr(colon + 1) + "'");
        return rows.empty() ? "none" : data::text(rows[0], 0);
    }
    std::int64_t ledgerRows() {
        return std::stoll(data::text(sql("saved20.db", "SELECT count(*) FROM ledger")[0], 0));
    }

    void open() {
        driver->scene("TransferMarket");
        driver->advance(0.6);
    }
    void openSellPage() {
        driver->tap("Tabs/Sell");
        driver->advance(0.8);
    }
    // The entries of a list, by name (player key), the loader left out.
    std::vector<std::string> listed(const std::string& content) {
        std::vector<std::string> out;
        for (const auto& c : driver->view(content).children())
            if (!c->destroyed() && c->name() != "EndlessImage")
                out.push_back(c->name());
        return out;
    }
    // Scrolls a list so that an entry shows, as a player would.
    void reveal(const std::string& content, const std::string& key) {
        View& c = driver->view(content);
        View& list = *c.parent();
        auto names = listed(content);
        auto it = std::find(names.begin(), names.end(), key);
        if (it == names.end())
            return; // the tap names the missing entry
        float y = 8.f + static_cast<float>(it - names.begin()) * (460.f + 24.f);
        float end = std::max(0.f, c.size().y - list.size().y);
        c.setAnchoredPosition({0.f, std::min(y, end)});
        driver->frame();
    }
    void tapEntry(const std::string& content, const std::string& key) {
        reveal(content, key);
        driver->tap(content + "/" + key);
    }
    // Taps an entry, then the confirm button of the panel it opened.
    void tapEntryAndConfirm(const std::string& content, const std::string& key) {
        tapEntry(content, key);
        driver->advance(0.3);
        driver->tap(kConfirm);
        driver->advance(0.5);
    }
    // Opens a filter's chooser and picks the entry named `choice`.
    void chooseFilter(const std::string& page, const std::string& filter, const std::string& choice) {
        driver->tap("Market/Pages/" + page + "/Filters/" + filter);
        driver->advance(0.3);
        driver->tap(std::string(kChoices) + "/" + choice);
        driver->advance(0.6);
    }
};

} // namespace tavrin::test
