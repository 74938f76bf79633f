// A benchmark's data folder holding the shipped catalogue as a fresh install
// of the game has it, with a headless driver over it (seed 1, and the given
// day when one is given). The folder, under the system's temporary folder,
// is emptied first and removed with the driver at the end. The screens'
// controllers are registered by the benchmark itself.
#pragma once

#include "data/DatabaseInstall.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/services/Preferences.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::bench {

struct ShippedFolder {
    std::filesystem::path dir;
    std::unique_ptr<Driver> driver;

    explicit ShippedFolder(const std::string& name, std::optional<Date> today = std::nullopt)
        : dir(std::filesystem::temp_directory_path() / name) {
        log::setEcho(false);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        DriverOptions o;
        o.dataDir = dir;
        o.seed = 1;
        o.today = today;
        driver = std::make_unique<Driver>(o);
        data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(),
                                       data::applicationVersion());
    }
    ~ShippedFolder() {
        driver.reset();
        std::filesystem::remove_all(dir);
    }
    ShippedFolder(const ShippedFolder&) = delete;
    ShippedFolder& operator=(const ShippedFolder&) = delete;
};

} // namespace tavrin::bench
