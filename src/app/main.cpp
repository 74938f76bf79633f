// The game's entry point: options, the run mode (desktop window, headless
// scenario script, offscreen screenshot, scene list) and the engine set-up
// every mode shares.
#include "app/GameSetup.h"
#include "data/DatabaseInstall.h"
#include "platform/core/Clock.h"
#include "platform/core/CommandLine.h"
#include "platform/core/FolderLock.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/headless/ScenarioRunner.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/room/RoomClient.h"
#include "platform/services/Preferences.h"
#include "platform/services/Texts.h"
#include "platform/services/ServiceSetup.h"

#if __has_include("packs/OddsReport.h")
#include "packs/OddsReport.h"
#define TAVRIN_HAVE_ODDS 1
#endif

#ifdef TAVRIN_HAVE_SDL
#include "platform/sdl/Desktop.h"
#include "platform/sdl/RendererMemo.h"
#endif

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The room client delivers its callbacks between frames, on the main thread.
// A live connection may deliver at any time, so the loop keeps polling it.
void addRoomPolling(tavrin::Engine& engine) {
    engine.addFrameHook([](double) { tavrin::room::RoomClient::pollGlobal(); });
    // Zero asks for the next frame right away and infinity asks for none, so an idle game without
    // a room can rest.
    engine.addWakeSource([](double) {
        return tavrin::room::RoomClient::globalActive() ? 0.0 : std::numeric_limits<double>::infinity();
    });
}

struct Options {
    bool headless = false;
    bool listScenes = false;
    std::string dataDir;
    std::optional<std::uint64_t> seed;
    std::optional<tavrin::Date> today;
    std::string script;
    std::string scene;
    std::string screenshot;
    double after = 1.0;
    double seconds = 1.0;
    std::string window;
    bool software = false;
    bool gl = false;
    bool reportFirstFrame = false;
    bool fullscreen = false;
    bool signedOut = false;
    std::string odds; // pack id of the odds report
    std::string language; // a shipped language code, kept as the choice
    // A double because it is read by the same helper as the times; main checks that it is whole
    // and in range before use.
    double packs = 10000;
};

// Parses the command line; nullopt and the exit code when the program ends
// here (--help, --version, or a refusal that says what is wrong).
std::optional<Options> parse(int argc, char** argv, int& exitCode) {
    Options o;
    bool version = false;
    unsigned long long seed = 0;
    bool seedGiven = false;
    tavrin::CommandLine cl("tavrin",
                           "Tavrin, the football card game. Without options it opens its window on the club in the "
                           "data folder of this user.");
    cl.text("--data-dir", "DIR", o.dataDir, "play the club in DIR (its logs go to DIR/logs)");
    cl.custom("--seed", "N", [&](const std::string& v) {
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
        if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return std::string("a whole number");
        seedGiven = true;
        return std::string();
    }, "the seed of every random draw (packs, matches, the computer's picks)");
    cl.custom("--today", "YYYY-MM-DD", [&o](const std::string& v) {
        o.today = tavrin::Date::parse(v);
        return o.today ? std::string() : std::string("a date YYYY-MM-DD");
    }, "the day the game takes as today (daily reward, offers)");
    cl.text("--scene", "NAME", o.scene, "open this scene first (--list-scenes names them)");
    cl.text("--window", "WxH", o.window, "the window's size (default 540x960)");
    cl.flag("--software", o.software, "draw with the game's own software renderer");
    cl.flag("--gl", o.gl, "draw with OpenGL, also where it is drawn by the processor");
    cl.flag("--fullscreen", o.fullscreen, "a full-screen window");
    cl.flag("--signed-out", o.signedOut, "start with the game services signed out");
    cl.custom("--language", "en|de|es", [&o](const std::string& v) {
        if (!tavrin::Texts::isLanguage(v)) return std::string("en, de or es");
        o.language = v;
        return std::string();
    }, "the texts' language, kept as the player's choice");
    cl.flag("--headless", o.headless, "no window: play --script FILE, or run --scene NAME for --seconds S");
    cl.text("--script", "FILE", o.script, "play a script of player actions (docs/testing-screens.md)");
    cl.real("--seconds", "S", o.seconds, 0, 1e9, "with --headless --scene: how long to run it");
    cl.text("--screenshot", "OUT.png", o.screenshot, "render a frame of --scene NAME into OUT.png, then exit");
    cl.real("--after", "S", o.after, 0, 1e9, "with --screenshot: the frame at S seconds");
    cl.flag("--list-scenes", o.listScenes, "print the scenes' names");
    cl.text("--odds", "PACK_ID", o.odds, "draw packs of that kind on the shipped catalogue and print the odds");
    cl.real("--packs", "N", o.packs, 0, 1e12, "with --odds: how many packs (10000)");
    cl.flag("--report-first-frame", o.reportFirstFrame, "print when the first frame with content is shown");
    cl.flag("--version", version, "print the version");
    if (auto outcome = cl.parse(argc, argv); !outcome.proceed) {
        exitCode = outcome.exitCode;
        return std::nullopt;
    }
    if (version) {
        std::cout << "tavrin " << TAVRIN_VERSION << " (app version " << TAVRIN_APP_VERSION << ")\n";
        exitCode = 0;
        return std::nullopt;
    }
    if (seedGiven) o.seed = seed;
    if (o.software && o.gl) {
        std::cerr << "tavrin: --software and --gl ask for different renderers; give one\n";
        exitCode = 2;
        return std::nullopt;
    }
    return o;
}

// The first scene when none is named: the start scene once it exists.
std::string firstScene(tavrin::Engine& engine, const std::string& asked) {
    // A name that was asked for is returned unchecked. The window mode tests it against the
    // registry itself.
    if (!asked.empty()) return asked;
    return engine.scenes().isRegistered("StartScene") ? "StartScene" : "EngineDemo";
}

int listScenes() {
    // No time passes in this mode, so a clock that stands still is enough for the engine.
    tavrin::ManualClock clock;
    tavrin::Engine engine(clock);
    tavrin::app::registerScenes(engine);
    for (const auto& name : engine.scenes().names()) std::cout << name << "\n";
    return 0;
}

int runHeadless(const Options& o) {
    using namespace tavrin;
    log::setEcho(false); // the transcript shows what matters
    DriverOptions d;
    d.seed = o.seed;
    d.today = o.today;
    Driver driver(d);
    Texts::startLanguage(Preferences::global(), o.language, false);
    addRoomPolling(driver.engine());
    app::registerScenes(driver.engine());
    if (!o.script.empty()) {
        ScenarioRunner runner(driver, std::cout);
        app::addGameCommands(runner);
        return runner.runFile(o.script);
    }
    // No script: play the scene for a while and print the journal.
    ScenarioRunner runner(driver, std::cout);
    try {
        driver.scene(firstScene(driver.engine(), o.scene));
        driver.advance(o.seconds);
    } catch (const std::exception& e) {
        std::cout << "FAILED: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

int runScreenshot(const Options& o) {
#ifdef TAVRIN_HAVE_SDL
    using namespace tavrin;
    DriverOptions d;
    d.seed = o.seed;
    d.today = o.today;
    Driver driver(d);
    Texts::startLanguage(Preferences::global(), o.language, false);
    addRoomPolling(driver.engine());
    app::registerScenes(driver.engine());
    sdl::ScreenshotOptions s;
    s.out = o.screenshot;
    s.scene = firstScene(driver.engine(), o.scene);
    s.after = o.after;
    if (!o.script.empty()) {
        // The scenario runs on the loaded scene before the time passes.
        s.script = [&] {
            ScenarioRunner runner(driver, std::cout);
            app::addGameCommands(runner);
            return runner.runFile(o.script) == 0;
        };
    }
    return sdl::takeScreenshot(driver.engine(), driver.clock(), s);
#else
    (void)o;
    std::cerr << "tavrin: this build has no SDL backend, so no screenshots\n";
    return 2;
#endif
}

// A windowed game has no terminal a player reads: its log goes to
// tavrin.log in the state folder as well, the previous run's kept beside it
// as tavrin.log.1. A folder that cannot be written leaves standard error.
void logToStateFolder() {
    using namespace tavrin;
    namespace fs = std::filesystem;
    const fs::path file = paths::state() / "tavrin.log";
    std::error_code ec;
    if (fs::exists(file, ec)) fs::rename(file, fs::path(file).concat(".1"), ec);
    auto out = std::make_shared<std::ofstream>(file, std::ios::trunc);
    if (!*out) {
        log::warning("cannot write the log file " + file.string());
        return;
    }
    auto guard = std::make_shared<std::mutex>();
    log::addListener([out, guard](const std::string& text) {
        std::lock_guard lock(*guard);
        *out << text << '\n';
        out->flush();
    });
}

int runWindow(const Options& o) {
#ifdef TAVRIN_HAVE_SDL
    using namespace tavrin;
    logToStateFolder();
    sdl::WindowOptions w;
    if (!o.window.empty()) {
        auto size = sdl::parseWindowSize(o.window);
        if (!size) {
            std::cerr << "tavrin: --window needs WxH, not '" << o.window << "'\n";
            return 2;
        }
        w.width = size->first;
        w.height = size->second;
    }
    w.software = o.software;
    // The setting "renderer": "opengl" keeps OpenGL where it is drawn by the
    // processor, "software" always draws with the game's own renderer.
    const std::string renderer = Settings::global().getString("renderer", "auto");
    w.keepSoftwareGl = o.gl || renderer == "opengl";
    if (!o.gl && renderer == "software") w.software = true;
    if (renderer != "auto" && renderer != "opengl" && renderer != "software")
        log::warning("settings: renderer '" + renderer + "' is not auto, opengl or software; auto is used");
    w.rendererMemo = paths::state() / "renderer.memo";
    w.fullscreen = o.fullscreen;
    w.reportFirstFrame = o.reportFirstFrame;
    SteadyClock clock;
    Engine engine(clock);
    DesktopServiceOptions so;
    so.signedOut = o.signedOut;
    so.overlayParent = &engine.overlayRoot();
    auto services = installDesktopServices(so);
    Texts::startLanguage(Preferences::global(), o.language, true);
    // The back key closes a shown alert, as a phone's does, instead of
    // leaving the screen beneath it.
    engine.setBackInterceptor([overlay = services.alertOverlay] { return overlay && overlay->closeCurrent(); });
    engine.addFrameHook([](double now) { pollServices(now); });
    engine.addWakeSource([](double) { return servicesBusy() ? 0.0 : std::numeric_limits<double>::infinity(); });
    addRoomPolling(engine);
    layout::setTextResolver([](std::string_view key) { return Texts::global().get(key); });
    app::registerScenes(engine);
    std::string scene = firstScene(engine, o.scene);
    if (!engine.scenes().isRegistered(scene)) {
        std::cerr << "tavrin: no scene named " << scene << " (try --list-scenes)\n";
        return 2;
    }
    engine.scenes().load(scene);
    return sdl::runDesktop(engine, w);
#else
    (void)o;
    std::cerr << "tavrin: the window backend is not built yet; use --headless\n";
    return 2;
#endif
}

} // namespace

int main(int argc, char** argv) {
#ifdef TAVRIN_HAVE_SDL
    // The window's OpenGL check, run by the game itself in a process of its
    // own (see RendererMemo.h): no club, no lock, no settings.
    if (argc == 3 && std::string_view(argv[1]) == "--probe-renderer") return tavrin::sdl::probeRendererInto(argv[2]);
#endif
    int exitCode = 0;
    auto options = parse(argc, argv, exitCode);
    if (!options) return exitCode;
    const Options& o = *options;
    using namespace tavrin;
    // A separate club (--data-dir) keeps its logs with it.
    if (!o.dataDir.empty()) {
        paths::setData(o.dataDir);
        paths::setState(std::filesystem::path(o.dataDir) / "logs");
    }

    // One game per data folder: a second one leaves before it reads or
    // writes anything of the club.
    std::unique_ptr<FolderLock> folderLock;
    if (!o.listScenes && o.odds.empty()) {
        std::string problem;
        bool elsewhere = false;
        folderLock = FolderLock::acquire(paths::data(), problem, elsewhere);
        if (!folderLock) {
            const std::string message =
                elsewhere ? "Your club is already open in another window of the game. Close that "
                            "window first, then start the game again.\n(data folder: " +
                                paths::data().string() + ")"
                          : "The game cannot use its data folder: " + problem;
            std::cerr << "tavrin: " << message << "\n";
#ifdef TAVRIN_HAVE_SDL
            if (!o.headless && o.screenshot.empty()) sdl::showMessageBox("Tavrin", message);
#endif
            return 3;
        }
        paths::removeLeftoverTemporaries(paths::data());
    }
    Settings::global().load(paths::data() / "settings.json");
    if (o.seed) Random::global().seed(*o.seed);
    if (o.today) calendar::setToday(*o.today);
    app::registerControllers();

    // The club before any screen: a club another program holds, or one that
    // cannot be opened, stops the game here with the club untouched.
    if (folderLock) {
        const std::string blocked = data::clubBlockedAtStart(paths::data());
        if (!blocked.empty()) {
            std::cerr << "tavrin: " << blocked << "\n";
#ifdef TAVRIN_HAVE_SDL
            if (!o.headless && o.screenshot.empty()) sdl::showMessageBox("Tavrin", blocked);
#endif
            return 3;
        }
    }

    try {
        if (o.listScenes) return listScenes();
#ifdef TAVRIN_HAVE_ODDS
        if (!o.odds.empty()) {
            if (o.packs < 1 || o.packs > 10000000 || o.packs != static_cast<double>(static_cast<int>(o.packs))) {
                std::cerr << "tavrin: --packs needs a whole number from 1 to 10000000\n";
                return 2;
            }
            return packs::runOddsReport(paths::packaged(), o.odds, static_cast<int>(o.packs), std::cout, std::cerr);
        }
#endif
        if (!o.screenshot.empty()) return runScreenshot(o);
        if (o.headless) return runHeadless(o);
        if (!o.script.empty()) {
            std::cerr << "tavrin: --script needs --headless\n";
            return 2;
        }
        return runWindow(o);
    } catch (const std::exception& e) {
        std::cerr << "tavrin: " << e.what() << "\n";
        return 1;
    }
}
