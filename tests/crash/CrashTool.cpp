// tavrin-crash: kills the game with SIGKILL at random moments of scripted
// sessions (first start, buying, opening, the Starter Pack, the daily reward,
// saving a pack) played over and over on one data folder, as a player whose
// game keeps being killed would, and checks the folder after every kill (see
// ClubCheck.h). New screens that move coins or cards add their session
// script to the sessions folder.
//
//   tavrin-crash --game build/tavrin --sessions tests/crash/sessions --kills 500
//
// Prints a line per problem and a summary; exits 0 when every check passed.
#include "ClubCheck.h"

#include "platform/core/Clock.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string game;
    fs::path sessions;
    fs::path work;
    int kills = 50;
    std::uint64_t seed = 1;
    bool keep = false;
};

const char* kUsage =
    "usage: tavrin-crash --game PATH --sessions DIR [--kills N] [--seed N] [--work DIR] [--keep]\n";

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--game") o.game = value();
        else if (a == "--sessions") o.sessions = value();
        else if (a == "--work") o.work = value();
        else if (a == "--kills") o.kills = std::stoi(value());
        else if (a == "--seed") o.seed = std::stoull(value());
        else if (a == "--keep") o.keep = true;
        else throw std::runtime_error("unknown option " + a);
    }
    return !o.game.empty() && !o.sessions.empty() && o.kills > 0;
}

struct Session {
    std::string name;
    fs::path script;
    double seconds = 0.5; // how long a whole run takes, measured
};

// Starts the game on a session; its output goes nowhere.
pid_t launch(const Options& o, const fs::path& data, const Session& s, int day, std::uint64_t seed) {
    // Each run is a new day, so once-a-day rewards come round; the calendar
    // never goes back.
    const std::string today = tavrin::Date{2026, 1, 1}.plusDays(day).iso();
    std::vector<std::string> args = {o.game, "--headless", "--data-dir", data.string(), "--seed",
                                     std::to_string(seed), "--today", today, "--script", s.script.string()};
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    return pid;
}

// Runs to the end; the seconds it took, or a negative value when it failed
// to start.
double runWhole(const Options& o, const fs::path& data, const Session& s, int day) {
    auto t0 = Clock::now();
    pid_t pid = launch(o, data, s, day, 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        if (!parse(argc, argv, o)) {
            std::cerr << kUsage;
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "tavrin-crash: " << e.what() << "\n" << kUsage;
        return 2;
    }
    std::vector<Session> sessions;
    for (const auto& e : fs::directory_iterator(o.sessions))
        if (e.path().extension() == ".script") sessions.push_back({e.path().stem().string(), e.path()});
    std::sort(sessions.begin(), sessions.end(), [](auto& a, auto& b) { return a.name < b.name; });
    if (sessions.empty()) {
        std::cerr << "tavrin-crash: no .script sessions in " << o.sessions << "\n";
        return 2;
    }
    if (o.work.empty()) o.work = fs::temp_directory_path() / ("tavrin-crash-" + std::to_string(::getpid()));
    fs::remove_all(o.work);
    const fs::path data = o.work / "club";
    fs::create_directories(data);

    // Each session once, whole, to learn how long it runs (and that it runs).
    int day = 0;
    {
        const fs::path scratch = o.work / "measure";
        for (auto& s : sessions) {
            double t = runWhole(o, scratch, s, day++);
            if (t < 0) {
                std::cerr << "tavrin-crash: cannot run " << o.game << "\n";
                return 2;
            }
            s.seconds = std::max(0.02, t);
        }
        auto report = tavrin::crash::checkClubFolder(scratch);
        for (const auto& p : report.problems) std::cout << "uninterrupted run: " << p << "\n";
        if (!report.problems.empty()) return 1;
        fs::remove_all(scratch);
    }

    std::mt19937_64 rng(o.seed);
    int kills = 0, finished = 0, rounds = 0, corrupt = 0, accounting = 0, other = 0, midWrite = 0;
    std::map<std::string, int> killsBySession;
    while (kills < o.kills) {
        // Mostly in order (a club is started before it shops), sometimes any.
        const Session& s = rounds < 1 ? sessions.front()
                                      : sessions[std::uniform_int_distribution<std::size_t>(0, sessions.size() - 1)(rng)];
        ++rounds;
        const double delay = std::uniform_real_distribution<double>(0.0, s.seconds * 1.1)(rng);
        pid_t pid = launch(o, data, s, day++, rng());
        const auto until = Clock::now() + std::chrono::duration<double>(delay);
        int status = 0;
        bool done = false;
        while (Clock::now() < until) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                done = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!done) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            if (WIFSIGNALED(status)) {
                ++kills;
                ++killsBySession[s.name];
            } else {
                ++finished;
            }
        } else {
            ++finished;
        }
        // A journal left beside a file: the kill came in the middle of a
        // commit (SQLite rolls it back when the file is next opened).
        std::error_code ec;
        for (const char* f : {"saved20.db-journal", "info20.db-journal", "players20.db-journal"})
            if (!done && fs::exists(data / f, ec) && fs::file_size(data / f, ec) > 0) {
                ++midWrite;
                break;
            }
        auto report = tavrin::crash::checkClubFolder(data);
        corrupt += report.corruptDatabase;
        accounting += report.accountingFault;
        other += !report.problems.empty() && !report.corruptDatabase && !report.accountingFault;
        for (const auto& p : report.problems)
            std::cout << "round " << rounds << " (" << s.name << ", " << (done ? "finished" : "killed")
                      << " at " << static_cast<int>(delay * 1000) << " ms): " << p << "\n";
    }
    std::cout << "kills: " << kills << " (";
    bool first = true;
    for (const auto& [name, n] : killsBySession) {
        std::cout << (first ? "" : ", ") << name << " " << n;
        first = false;
    }
    std::cout << "), of them in the middle of a commit: " << midWrite
              << ", sessions run to the end: " << finished << ", rounds: " << rounds << "\n"
              << "corrupt databases: " << corrupt << ", rounds with coins, packs or cards lost or made: "
              << accounting << ", other problems: " << other << "\n";
    const bool ok = corrupt == 0 && accounting == 0 && other == 0;
    std::cout << (ok ? "CLEAN" : "PROBLEMS FOUND") << "\n";
    if (!o.keep) fs::remove_all(o.work);
    return ok ? 0 : 1;
}
