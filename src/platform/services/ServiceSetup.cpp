// Service installation for the desktop and headless runs.
#include "platform/services/ServiceSetup.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/services/Browser.h"
#include "platform/services/FilePreferences.h"
#include "platform/services/WebRequests.h"
#include "platform/view/View.h"

namespace tavrin {
namespace {

// True when the stored settings could not be read and were moved aside.
bool installFilePreferences() {
    // install() gets a copy of the shared pointer, so prefs can still be asked about the reset
    // afterwards.
    if (auto prefs = FilePreferences::openInDataFolder(paths::data(), Settings::global())) {
        Preferences::install(prefs);
        return prefs->wasReset();
    }
    log::error("preferences: no key available; this run keeps preferences in memory only");
    Preferences::install(std::make_shared<MemoryPreferences>());
    // Starting with an empty memory store does not count as a reset, so the player gets no alert
    // about it, only the log line.
    return false;
}

// Told once the alerts are there; the club lives in its own file and is
// not touched by a reset of the settings.
void tellOfReset(bool reset) {
    if (reset)
        Alerts::global().show("Settings reset",
                              "Your settings could not be read, so they were reset. Your club, "
                              "its cards and its coins are safe.");
}

} // namespace

// The pointers are borrowed from the overlays. Each overlay is tested by itself, so one may be
// listed while the other is attached. The adverts' root() throws once its parent has destroyed it,
// so call this only while that parent lives.
std::vector<View*> InstalledServices::overlayRoots() const {
    std::vector<View*> roots;
    if (houseAdverts && !houseAdverts->root().parent()) {
        roots.push_back(&houseAdverts->root());
    }
    if (alertOverlay && !alertOverlay->root().parent()) {
        roots.push_back(&alertOverlay->root());
    }
    return roots;
}

InstalledServices installDesktopServices(const DesktopServiceOptions& options) {
    InstalledServices s;
    // Only remembered here: the alert about it has to wait until the overlay is installed and
    // attached.
    const bool reset = installFilePreferences();
    GameServices::install(std::make_shared<DesktopGameServices>(
        DesktopGameServices::configFromSettings(options.signedOut)));
    // The same object goes to the process-wide slot and to the result, because attachTo() and
    // overlayRoots() need the concrete type.
    s.alertOverlay = std::make_shared<AlertOverlay>();
    Alerts::install(s.alertOverlay);
    s.houseAdverts = std::make_shared<HouseAdverts>();
    Adverts::install(s.houseAdverts);
    ShareSheet::install(std::make_shared<FileShareSheet>());
    if (options.overlayParent) {
        // Adverts go in before alerts, the same bottom-first order that overlayRoots() gives.
        s.houseAdverts->attachTo(*options.overlayParent);
        s.alertOverlay->attachTo(*options.overlayParent);
    }
    tellOfReset(reset);
    return s;
}

// Leaves both overlay pointers null, which is why overlayRoots() is empty for this form.
InstalledServices installHeadlessServices(std::function<void(const std::string&)> journal) {
    InstalledServices s;
    const bool reset = installFilePreferences();
    s.memoryGameServices = std::make_shared<MemoryGameServices>(
        Settings::global().getString("userName", ""));
    GameServices::install(s.memoryGameServices);
    s.headlessAlerts = std::make_shared<HeadlessAlerts>();
    // Set before tellOfReset() runs, so that a reset alert reaches the caller's journal too.
    if (journal) {
        s.headlessAlerts->setJournal(std::move(journal));
    }
    Alerts::install(s.headlessAlerts);
    s.headlessAdverts = std::make_shared<HeadlessAdverts>();
    Adverts::install(s.headlessAdverts);
    ShareSheet::install(std::make_shared<RecordingShareSheet>());
    Browser::install(std::make_shared<RecordingBrowser>());
    tellOfReset(reset);
    return s;
}

// Asks the same three services that pollServices() moves on; a service added to one belongs in the
// other, or the frame loop could stop with its work pending.
bool servicesBusy() {
    return WebClient::global().active() > 0 || GameServices::global().busy() || Adverts::global().busy();
}

void pollServices(double now) {
    WebClient::global().poll();
    GameServices::global().poll();
    // Adverts need the time for their countdowns, so `now` must come from the same clock every
    // frame.
    Adverts::global().poll(now);
}

} // namespace tavrin
