// The soak: a scripted session of the whole game for 20 simulated minutes
// (TAVRIN_SOAK_MINUTES to change it) in the offscreen renderer at 1080 x
// 1920, drawing every frame that changes as the window does (only the area
// that changed, the left scene's pictures released after the first frame of
// the next), with player faces served by a local tavrin-contentd. The
// session opens packs over and over (the free Starter Pack), saves some,
// browses the store and the saved packs, and visits every other registered
// screen now and then. Reports the peak resident memory (peak_rss_MB, the
// goal is under 200), the resident memory at the end, frames, packs and
// faces.
//
//   build/bench/soak_bench            (about three minutes of real time)
//   TAVRIN_SOAK_MINUTES=2 build/bench/soak_bench
//   TAVRIN_SOAK_TRACE=1 ...           (the resident memory after every step)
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
#include "platform/sdl/OffscreenCanvas.h"
#include "platform/sdl/Surfaces.h"
#include "platform/services/Preferences.h"
#include "platform/services/WebRequests.h"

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

// tavrin-contentd on a free loopback port, stopped with the object.
class FaceServer {
public:
    FaceServer(const fs::path& build, int port) {
        std::string exe = (build / "tavrin-contentd").string();
        std::string root = (build / "assets").string(), faces = (build / "faces").string();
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

struct Session {
    Driver& d;
    sdl::OffscreenCanvas& canvas;
    int misses = 0;
    int packs = 0;
    double peak = 0.0;

    void sample() { peak = std::max(peak, residentMB()); }
    // A tap the screen may not offer at that moment (an advert shows, a
    // panel is still closing): counted, not fatal.
    bool tap(const std::string& path) {
        try {
            d.tap(path);
            return true;
        } catch (const std::exception&) {
            ++misses;
            return false;
        }
    }
    void drag(const std::string& path, float dy) {
        try {
            d.drag(path, 0.f, dy);
        } catch (const std::exception&) {
            ++misses;
        }
    }
    void scene(const std::string& name) {
        try {
            d.scene(name);
        } catch (const std::exception&) {
            ++misses;
        }
    }
    void wait(double seconds) {
        d.advance(seconds);
        sample();
        if (std::getenv("TAVRIN_SOAK_TRACE"))
            std::fprintf(stderr, "  %s rss=%.1f peak=%.1f\n", d.engine().scenes().currentName().c_str(), residentMB(),
                         peakMB());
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
            try {
                d.type("Panels/SavePackPanel/Body/Name", "Soak " + std::to_string(round));
            } catch (const std::exception&) {
                ++misses;
            }
            tap("Panels/SavePackPanel/Body/Save");
            wait(1.0);
        }
    }
};

void BM_Soak(benchmark::State& state) {
    log::setEcho(false);
    double minutes = 20.0;
    if (const char* m = std::getenv("TAVRIN_SOAK_MINUTES")) minutes = std::max(0.1, std::atof(m));
    const fs::path build = paths::packaged().parent_path();
    if (!fs::exists(build / "tavrin-contentd") || !fs::exists(build / "faces")) {
        state.SkipWithError("build tavrin-contentd and the faces first (cmake --build build)");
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

    for (auto _ : state) {
        app::registerControllers();
        DriverOptions o;
        o.dataDir = dir;
        o.seed = 5;
        Driver d(o);
        app::registerScenes(d.engine());
        sdl::installOffscreenServices(d.engine());
        // A started club, as after the first start.
        data::installPackagedDatabases(paths::packaged(), dir, Preferences::global(), data::applicationVersion());
        data::prefs::clubName.set("Soak FC");
        {
            data::Connection saved(dir / data::savedDb);
            data::startClub(saved, 2'000'000);
        }
        sdl::OffscreenCanvas canvas;
        std::uint64_t drawnScene = 0, frames = 0;
        d.engine().setRenderer([&](Engine& e) {
            canvas.renderer().beginFrame(e.changedArea());
            canvas.renderer().draw(e.roots());
            ++frames;
            if (e.sceneLoads() != drawnScene && !canvas.renderer().partialFrame()) {
                drawnScene = e.sceneLoads();
                canvas.renderer().releaseUndrawn();
            }
        });
        d.engine().requestRedraw();
        Session s{d, canvas};
        const double atStart = residentMB();
        std::vector<std::string> others;
        for (const auto& name : d.engine().scenes().names())
            if (name != "PackOpening" && name != "PackSelection" && name != "PackLoad") others.push_back(name);
        const double limit = minutes * 60.0;
        int round = 0;
        std::size_t nextOther = 0;
        const bool trace = std::getenv("TAVRIN_SOAK_TRACE") != nullptr;
        while (d.engine().time() < limit) {
            if (trace)
                std::fprintf(stderr, "t=%.0f rss=%.1f tex=%.1f dec=%.1f\n", d.engine().time(), residentMB(),
                             static_cast<double>(canvas.renderer().textures().bytes()) / (1 << 20),
                             static_cast<double>(sdl::decodedPictureBytes()) / (1 << 20));
            ++round;
            s.scene("StartScene");
            s.wait(2.0);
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
        state.counters["missed_taps"] = s.misses;
        state.counters["textures_MB"] = static_cast<double>(canvas.renderer().textures().bytes()) / (1 << 20);
        state.counters["texts_MB"] = static_cast<double>(canvas.renderer().texts().bytes()) / (1 << 20);
        d.engine().setRenderer(nullptr);
    }
    data::ConnectionPool::closeAll();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
