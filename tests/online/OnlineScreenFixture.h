// An online screen on the headless driver against a real room server on
// loopback: a club of its own in a temporary data folder (the small
// catalogue, some coins), the room client pointed at the server, a stand-in
// start scene that notes it was asked for, and `other`, the second member the
// test brings in. run() steps frames and both clients' messages in real time,
// since the network is real while the driver's clock is not.
#pragma once

#include "TestServer.h"
#include "cards/CardsSetup.h"
#include "data/coinManager.h"
#include "data/fixture/DataFixture.h"
#include "online/OnlineSetup.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/room/RoomClient.h"
#include "platform/sdl/Audio.h"
#include "rewards/RewardsSetup.h"
#include "shell/ShellSetup.h"
#include "squads/SquadsSetup.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace tavrin::test {

template <class Other> struct OnlineScreen {
    roomtest::TestServer server;
    std::filesystem::path dir;
    std::unique_ptr<Driver> driver;
    std::unique_ptr<Other> other;
    bool backLoaded = false;

    OnlineScreen(const std::string& name, std::int64_t coins, std::optional<std::uint64_t> seed = {}) {
        dir = std::filesystem::temp_directory_path() / ("tavrin-" + name + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        shell::registerControllers();
        cards::registerControllers();
        rewards::registerControllers();
        squads::registerControllers();
        online::registerControllers();
        Audio::install(std::make_shared<SilentAudio>());
        Settings::global().set("roomServer", server.url());
        Settings::global().set("roomAppKey", roomtest::kTestAppKey);
        DriverOptions o;
        o.dataDir = dir;
        o.seed = seed;
        driver = std::make_unique<Driver>(o);
        driver->engine().scenes().registerScene("StartScene", [this](View&) { backLoaded = true; });
        driver->engine().addFrameHook([](double) { room::RoomClient::pollGlobal(); });
        data::fixture::Catalogue::standard().write(dir);
        data::coinManager().addCoins(coins, "test coins");
    }
    ~OnlineScreen() {
        other.reset();
        driver.reset();
        room::RoomClient::global().disconnect();
        Settings::global().clear();
        Audio::install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    OnlineScreen(const OnlineScreen&) = delete;
    OnlineScreen& operator=(const OnlineScreen&) = delete;

    // Frames of the screen and the other member's messages until `done`, for
    // at most `simulatedLimit` seconds of the screen's clock.
    bool run(const std::function<bool()>& done, double simulatedLimit) {
        for (double t = 0; t < simulatedLimit; t += 1.0 / 60) {
            room::RoomClient::pollGlobal();
            if (other) other->client.poll();
            if (done()) return true;
            driver->advance(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
};

} // namespace tavrin::test
