// The ground every screen fixture stands on: a temporary data folder of its
// own (a random name under the system's temporary folder), silent recorded
// audio installed, and a headless driver over the folder made by start().
// The fixture on top registers its controllers and writes its catalogue; at
// the end the driver goes first, then the audio, then the folder.
#pragma once

#include "TempFolder.h"
#include "data/dbAccess.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/Audio.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::test {

struct HeadlessGame {
private:
    TempFolder folder_; // removed last, after the driver and the audio

public:
    std::filesystem::path dir;
    std::shared_ptr<SilentAudio> audio = std::make_shared<SilentAudio>();
    std::unique_ptr<Driver> driver;

    // `prefix` names the folder ("tavrin-market-" and a random number).
    explicit HeadlessGame(const std::string& prefix) : folder_(prefix), dir(folder_.path()) { Audio::install(audio); }
    ~HeadlessGame() {
        driver.reset();
        Audio::install(nullptr);
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Makes the driver over the data folder with the other options as given.
    void start(DriverOptions options) {
        options.dataDir = dir;
        driver = std::make_unique<Driver>(options);
    }
    // Empty stand-ins for the scenes a screen leaves for, so a test sees
    // which one was asked for without running it.
    void standIns(std::initializer_list<const char*> scenes) {
        for (const char* name : scenes)
            driver->engine().scenes().registerScene(name, [](View&) {});
    }

    // The rows of a query on one database file of the data folder.
    data::RecordList sql(const std::string& file, const std::string& query) {
        data::dbAccess db(dir);
        db.OpenDB(file);
        auto rows = db.query(query);
        db.CloseDB();
        return rows;
    }
    std::vector<std::string> alerts() const { return driver->alerts(); }
    std::string lastAlert() const {
        auto a = alerts();
        return a.empty() ? "" : a.back();
    }
};

} // namespace tavrin::test
