// A headless driver over a temporary data folder with the shell's
// controllers registered, silent recorded audio, and scenes written inline.
#pragma once

#include "platform/headless/Driver.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/sdl/Audio.h"
#include "shell/ShellSetup.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace tavrin::test {

struct ShellFixture {
    std::filesystem::path dir;
    std::shared_ptr<SilentAudio> audio = std::make_shared<SilentAudio>();
    std::unique_ptr<Driver> driver;

    ShellFixture() {
        dir = std::filesystem::temp_directory_path() /
              ("tavrin-shell-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        shell::registerControllers();
        Audio::install(audio);
        DriverOptions o;
        o.dataDir = dir;
        o.registerPackagedScenes = false;
        driver = std::make_unique<Driver>(o);
    }
    ~ShellFixture() {
        driver.reset();
        Audio::install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Registers a scene from layout text and loads it.
    void scene(const std::string& name, const std::string& xml) {
        driver->engine().scenes().registerScene(
            name, [xml, name](View& root) { layout::loadSceneText(xml, name, root); });
        driver->scene(name);
    }
    View& root() { return driver->root(); }
};

} // namespace tavrin::test
