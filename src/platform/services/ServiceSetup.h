// One place that builds and installs every service form, for the game's
// start-up and for the headless driver, and the one call the frame loop makes
// each frame to move the services on.
//
//   auto services = installDesktopServices(
//       {.signedOut = options.signedOut, .overlayParent = &engine.overlayRoot()});
//   engine.addFrameHook([&engine] { pollServices(engine.time()); });
//
// The system browser's desktop form belongs to the SDL backend, which
// installs it with Browser::install(); until then addresses are recorded.
#pragma once

#include "platform/services/AlertOverlay.h"
#include "platform/services/Alerts.h"
#include "platform/services/Adverts.h"
#include "platform/services/GameServices.h"
#include "platform/services/HouseAdverts.h"
#include "platform/services/SharePicture.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tavrin {

class View;

struct DesktopServiceOptions {
    bool signedOut = false; // --signed-out
    // Where the house adverts and the alert overlay go (the engine's overlay
    // root, drawn and hit-tested above the scene). Null: they stay roots of
    // their own, listed by overlayRoots().
    View* overlayParent = nullptr;
};

// The installed forms the frame loop must know about.
struct InstalledServices {
    std::shared_ptr<AlertOverlay> alertOverlay; // desktop only
    std::shared_ptr<HouseAdverts> houseAdverts; // desktop only
    std::shared_ptr<HeadlessAlerts> headlessAlerts;   // headless only
    std::shared_ptr<HeadlessAdverts> headlessAdverts; // headless only
    std::shared_ptr<MemoryGameServices> memoryGameServices; // headless only

    // The overlay roots not attached to a parent, bottom first (adverts,
    // then alerts); the caller draws and hit-tests them above the scene.
    // Empty for the headless forms and once attached.
    std::vector<View*> overlayRoots() const;
};

// Encrypted file preferences in the data folder (a memory store, logged, if
// no key can be had), desktop game services, house adverts, the alert
// overlay and the file share sheet.
InstalledServices installDesktopServices(const DesktopServiceOptions& options);

// File preferences in the (temporary) data folder, in-memory game services,
// recorded alerts, adverts, shares and browser visits. Alert lines go to
// `journal` when given, else to the log.
InstalledServices installHeadlessServices(std::function<void(const std::string&)> journal = {});

// Once a frame: web transfers, game-service completions, adverts.
void pollServices(double now);
// True while a polled service has work for the next frames (transfers in
// flight, completions or an advert due): the frame loop keeps running.
bool servicesBusy();

} // namespace tavrin
