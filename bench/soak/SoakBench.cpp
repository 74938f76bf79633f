// The soak: a scripted session of the whole game for 20 simulated minutes
// (TAVRIN_SOAK_MINUTES to change it) in a real window, as a player runs it:
// the renderer chosen the player's way at a start after the first (on a
// machine whose OpenGL is drawn by the processor, the game's software
// renderer, OpenGL never loaded), every frame that changes drawn and shown,
// player faces and a catalogue update served by a local tavrin-contentd.
// The session takes the update at the first visit of the start menu, opens
// packs (the free Starter Pack) and saves some, browses the store and the
// saved packs, the collection's cards with their faces, builds and saves a
// squad, browses the market's buy and sell lists, plays a match every third
// round, and visits every other registered screen now and then. Reports the
// peak resident memory (peak_rss_MB, the goal is under 200), the resident
// memory at the end, frames, packs, matches and faces. Needs a display:
//
//   xvfb-run -a -s '-screen 0 1080x1920x24' build/bench/soak_bench
//   TAVRIN_SOAK_MINUTES=2 ...          (a short run)
//   TAVRIN_SOAK_TRACE=1 ...            (the resident memory after every step)
//   TAVRIN_SOAK_WINDOW=540x960 ...     (the window, 1080x1920 by default)
#include "app/GameSetup.h"
#include "data/ClubLedger.h"
#include "data/DatabaseInstall.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/layout/Engine.h"
#include "platform/sdl/Desktop.h"
#include "platform/sdl/Fonts.h"
#include "platform/sdl/RendererMemo.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/Surfaces.h"
#include "platform/services/Preferences.h"
#include "platform/services/WebRequests.h"
#include "platform/view/View.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

using namespace tavrin;
namespace fs = std::filesystem;

double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// tavrin-contentd on a free loopback port (the update folder and the faces
// the build makes), stopped with the object.
class FaceServer {
public:
    FaceServer(const fs::path& build, int port) {
        std::string exe = (build / "tavrin-contentd").string();
        std::string root = (build / "update").string(), faces = (build / "faces").string();
        std::string portText = std::to_string(port);
        const char* argv[] = {exe.c_str(), "--root", root.c_str(), "--faces", faces.c_str(),
                              "--port", portText.c_str(), "--quiet", nullptr};
        if (posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    }
    ~FaceServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

// Runs a program to its end; its exit status, or -1 when it could not start.
int runToEnd(const std::string& exe, std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Session {
    Driver& d;
    int misses = 0;
    int packs = 0;
    int matches = 0;
    int squads = 0;
    double peak = 0.0;

    void sample() { peak = std::max(peak, residentMB()); }
    void missed(const std::exception& e) {
        ++misses;
        if (std::getenv("TAVRIN_SOAK_TRACE")) {
            const std::string what = e.what();
            std::fprintf(stderr, "  missed: %s\n", what.substr(0, what.find('\n')).c_str());
        }
    }
    // A tap the screen may not offer at that moment (an advert shows, a
    // panel is still closing): counted, not fatal.
    bool tap(const std::string& path) {
        try {
            d.tap(path);
            return true;
        } catch (const std::exception& e) {
            missed(e);
            return false;
        }
    }
    void drag(const std::string& path, float dy) {
        try {
            d.drag(path, 0.f, dy);
        } catch (const std::exception& e) {
            missed(e);
        }
    }
    void type(const std::string& path, const std::string& text) {
        try {
            d.type(path, text);
        } catch (const std::exception& e) {
            missed(e);
        }
    }
    void scene(const std::string& name) {
        try {
            d.scene(name);
        } catch (const std::exception& e) {
            missed(e);
        }
    }
    bool shown(const std::string& path) {
        try {
            return d.exists(path) && d.visible(path);
        } catch (const std::exception&) {
            return false;
        }
    }
    void wait(double seconds) {
        d.advance(seconds);
        sample();
        if (std::getenv("TAVRIN_SOAK_TRACE"))
            std::fprintf(stderr, "  %s rss=%.1f peak=%.1f\n", d.engine().scenes().currentName().c_str(), residentMB(),
                         peakMB());
    }
    bool waitFor(const std::string& path, double limit) {
        const bool ok = d.advanceUntil([&] { return shown(path); }, limit);
        sample();
        if (!ok) ++misses;
        return ok;
    }
    void openPack(int round) {
        data::prefs::clickedPack.set("1");
        scene("PackOpening");
        wait(0.5);
        if (!tap("Pack/FullPack")) return;
        wait(7.0);
        tap("Stage/BestPlayerCard");
        wait(5.0);
        ++packs;
        if (round % 3 == 0 && tap("BottomMenu/Save")) {
            wait(0.5);
            type("Panels/SavePackPanel/Body/Name", "Soak " + std::to_string(round));
            tap("Panels/SavePackPanel/Body/Save");
            wait(1.0);
        }
    }
    // The best quality's cards, with their faces, a page and the next.
    void collection() {
        scene("PlayerCollections");
        wait(1.0);
        tap("Categories/Qualities");
        wait(1.0);
        tap("Selection/List/Content/#1");
        wait(2.0);
        drag("Players/List", -900.f);
        wait(2.0);
        drag("Players/List", -900.f);
        wait(2.0);
    }
    // Best XI from the club, saved now and then (the matches need one).
    void squad(int round) {
        scene("SquadCreate");
        wait(1.0);
        tap("BottomMenu/BestXI");
        wait(1.5);
        if (squads == 0 || round % 4 == 0) {
            if (!tap("BottomMenu/Save")) return;
            wait(0.5);
            type("CanvasPanels/SaveSquadPanel/Body/Name", "Soak XI " + std::to_string(round));
            if (tap("CanvasPanels/SaveSquadPanel/Body/Save")) ++squads;
            wait(1.0);
        }
    }
    void market() {
        scene("TransferMarket");
        wait(1.5);
        drag("Market/Pages/Buy/ListArea/List", -900.f);
        wait(1.5);
        tap("Tabs/Sell");
        wait(1.5);
        drag("Market/Pages/Sell/ListArea/List", -900.f);
        wait(1.5);
    }
    // The first opponent against the first saved squad, watched to the end.
    void match() {
        scene("SetupMatch");
        wait(1.0);
        if (!tap("BottomMenu/StepOne/Choose")) return;
        wait(0.5);
        tap("CanvasPanels/OpponentPanel/Body/List/Content/#0");
        wait(0.5);
        tap("BottomMenu/StepOne/Next");
        wait(0.5);
        if (!tap("BottomMenu/StepTwo/Play")) return;
        wait(1.0);
        for (int half = 0; half < 2; ++half) {
            if (!waitFor("BottomMenu/Continue", 200)) return;
            tap("BottomMenu/Continue");
            wait(0.5);
        }
        if (waitFor("CanvasPanels/GameOverPanel/Body/Button", 10)) ++matches;
        wait(1.0);
    }
};

void BM_Soak(benchmark::State& state) {
    log::setEcho(false);
    double minutes = 20.0;
    if (const char* m = std::getenv("TAVRIN_SOAK_MINUTES")) minutes = std::max(0.1, std::atof(m));
    const fs::path build = paths::packaged().parent_path();
    if (!fs::exists(build / "tavrin-contentd") || !fs::exists(build / "faces") ||
        !fs::exists(build / "update" / "qalvo20Version.txt") || !fs::exists(build / "tavrin")) {
        state.SkipWithError("build the game, tavrin-contentd, the faces and the update first (cmake --build build)");
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY: run it under xvfb-run -a -s '-screen 0 1080x1920x24'");
        return;
    }
    std::random_device rd;
    const int port = 20000 + static_cast<int>(rd() % 20000);
    FaceServer server(build, port);
    usleep(300000);
    const fs::path dir = fs::temp_directory_path() / ("tavrin-soak-" + std::to_string(rd()));
    fs::create_directories(dir);
    const std::string address = "http://127.0.0.1:" + std::to_string(port);
    Settings::global().set("imageServer", address);
    Settings::global().set("updateServer", address);
    // A start after the player's first: what the first one learnt about the
    // machine's OpenGL is in the memo (the probe runs in a process of its
    // own, as the game's does).
    const fs::path memo = dir / "logs" / "renderer.memo";
    runToEnd((build / "tavrin").string(), {"--probe-renderer", memo.string()});

    for (auto _ : state) {
        app::registerControllers();
        DriverOptions o;
        o.dataDir = dir;
        o.seed = 5;
        Driver d(o);
        app::registerScenes(d.engine());
        sdl::installOffscreenServices(d.engine());
        // A started club, as after the first start, that has not taken the
        // update yet.
        data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(), data::applicationVersion());
        data::prefs::clubName.set("Soak FC");
        data::prefs::lastDbUpdate.set("0");
        // The promotion panels were seen and closed at an earlier start.
        data::prefs::socialPromoDone.set(true);
        data::prefs::rewardPromoDone.set(true);
        {
            data::Connection saved(dir / data::savedDb);
            data::startClub(saved, 2'000'000);
            // Forty cards of the catalogue, as from earlier packs: a squad of
            // eleven for the matches from the first round on.
            saved.exec("ATTACH '" + (dir / data::playersDb).string() + "' AS catalogue");
            saved.exec("INSERT OR IGNORE INTO savedPlayers SELECT *, 1 FROM catalogue.gr WHERE ISACTIVE = 1 LIMIT 40");
            saved.exec("DETACH catalogue");
        }
        sdl::WindowOptions wo;
        wo.width = 1080;
        wo.height = 1920;
        if (const char* w = std::getenv("TAVRIN_SOAK_WINDOW"))
            if (auto size = sdl::parseWindowSize(w)) std::tie(wo.width, wo.height) = *size;
        wo.rendererMemo = memo;
        sdl::SdlWindow window(wo);
        if (!window.ok()) {
            state.SkipWithError("no window");
            break;
        }
        std::uint64_t drawnScene = 0, releasedScene = 0, frames = 0;
        d.engine().setRenderer([&](Engine& e) {
            if (e.sceneLoads() != releasedScene) {
            releasedScene = e.sceneLoads();
            window.renderer().releaseOtherPictures(e.roots());
        }
            window.beginFrame(e.changedArea());
            window.renderer().draw(e.roots());
            ++frames;
            if (e.sceneLoads() != drawnScene && !window.renderer().partialFrame()) {
                drawnScene = e.sceneLoads();
                window.renderer().releaseUndrawn();
            }
            window.present();
        });
        // The window's own events (exposes, the window manager's) each frame.
        const int pump = d.engine().addFrameHook([&](double) { window.pumpEvents(d.engine()); });
        d.engine().requestRedraw();
        Session s{d};
        const double atStart = residentMB();
        std::vector<std::string> others;
        for (const auto& name : d.engine().scenes().names())
            if (name != "PackOpening" && name != "PackSelection" && name != "PackLoad" && name != "StartScene" &&
                name != "PlayerCollections" && name != "SquadCreate" && name != "TransferMarket" &&
                name != "SetupMatch" && name != "PlayMatch")
                others.push_back(name);
        const double limit = minutes * 60.0;
        int round = 0;
        std::size_t nextOther = 0;
        const bool trace = std::getenv("TAVRIN_SOAK_TRACE") != nullptr;
        while (d.engine().time() < limit) {
            if (trace)
                std::fprintf(stderr, "t=%.0f rss=%.1f tex=%.1f dec=%.1f\n", d.engine().time(), residentMB(),
                             static_cast<double>(window.renderer().textures().bytes()) / (1 << 20),
                             static_cast<double>(sdl::decodedPictureBytes()) / (1 << 20));
            ++round;
            s.scene("StartScene");
            s.wait(2.0);
            if (round == 1) // the update arriving: two files downloaded and installed
                d.advanceUntil([] { return data::prefs::lastDbUpdate.get() != "0"; }, 60.0);
            s.openPack(round);
            s.scene("PackSelection");
            s.wait(1.0);
            s.tap("Tabs/Store");
            s.wait(0.5);
            s.drag("Lists/Store", -900.f);
            s.wait(1.5);
            s.scene("PackLoad");
            s.wait(1.5);
            s.drag("List", -900.f);
            s.wait(1.0);
            s.collection();
            s.squad(round);
            s.market();
            if (round % 3 == 0) s.match();
            // Two other screens a round, in turn.
            for (int k = 0; k < 2 && !others.empty(); ++k) {
                s.scene(others[nextOther++ % others.size()]);
                s.wait(3.0);
            }
        }
        state.counters["start_rss_MB"] = atStart;
        state.counters["fonts"] = static_cast<double>(sdl::openFontCount());
        state.counters["decoded_MB"] = static_cast<double>(sdl::decodedPictureBytes()) / (1 << 20);
        state.counters["peak_rss_MB"] = peakMB();
        state.counters["sampled_peak_MB"] = s.peak;
        state.counters["end_rss_MB"] = residentMB();
        state.counters["frames_drawn"] = static_cast<double>(frames);
        state.counters["packs"] = s.packs;
        state.counters["matches"] = s.matches;
        state.counters["squads_saved"] = s.squads;
        state.counters["missed_taps"] = s.misses;
        state.counters["update_taken"] = data::prefs::lastDbUpdate.get() != "0" ? 1 : 0;
        state.counters["software_renderer"] = window.softwareRenderer() ? 1 : 0;
        state.counters["textures_MB"] = static_cast<double>(window.renderer().textures().bytes()) / (1 << 20);
        state.counters["texts_MB"] = static_cast<double>(window.renderer().texts().bytes()) / (1 << 20);
        d.engine().removeFrameHook(pump);
        d.engine().setRenderer(nullptr);
    }
    data::ConnectionPool::closeAll();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
