// The other club of a trading test: a bare room client with a trade session
// on a club of its own (a fixture catalogue, 3,000 coins and the card 7:gc),
// which joins the trading lobby and the room "other" as the game's trading
// room does. A test derives from it to hear of its room and its calls.
#pragma once

#include "ClubFolder.h"
#include "BareClient.h"
#include "TestServer.h"
#include "data/ClubLedger.h"
#include "data/DatabaseInstall.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "data/fixture/DataFixture.h"
#include "online/TradeSession.h"
#include "platform/core/Lifetime.h"
#include "platform/room/RoomClient.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace tavrin::test {

struct TradingClub : room::RoomListener {
    std::filesystem::path dir;
    room::RoomClient client;
    Lifetime lifetime;
    std::unique_ptr<online::TradeSession> session;

    // `prefix` names its temporary club folder.
    TradingClub(const std::string& url, const std::string& prefix) {
        dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
        data::fixture::Catalogue::standard().write(dir);
        {
            data::Connection saved(dir / data::savedDb);
            data::startClub(saved, 3000);
        }
        addCards(dir, "7:gc");
        connectBare(client, *this, lifetime, "Other", url,
                    [this] { session = std::make_unique<online::TradeSession>(client, dir); });
    }
    ~TradingClub() override {
        session.reset();
        client.disconnect();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    TradingClub(const TradingClub&) = delete;
    TradingClub& operator=(const TradingClub&) = delete;

    void onConnectedToMaster() override { client.joinLobby("tradingLobby"); }
    void onJoinedLobby(const std::string&) override {
        room::RoomOptions o;
        o.maxMembers = 2;
        client.joinOrCreateRoom("other", o);
    }
};

} // namespace tavrin::test
