// A headless driver over a temporary data folder with the shell's
// controllers registered, silent recorded audio, and scenes written inline.
#pragma once

#include "../support/HeadlessGame.h"
#include "platform/headless/Driver.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/sdl/Audio.h"
#include "shell/ShellSetup.h"

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace tavrin::test {

struct ShellFixture : HeadlessGame {
    ShellFixture() : HeadlessGame("tavrin-shell-") {
        shell::registerControllers();
        DriverOptions o;
        o.registerPackagedScenes = false;
        start(o);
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
