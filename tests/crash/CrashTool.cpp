// tavrin-crash: kills the game with SIGKILL at random moments of scripted
// sessions (first start, buying, opening, the Starter Pack, the daily reward,
// saving a pack, the market, a match, challenges, the duel) played over and
// over on one data folder, as a player whose game keeps being killed would.
// After every kill the game itself starts again on the untouched folder, as
// the player restarts it, and only then is the folder checked (ClubCheck.h):
// the databases and preferences sound, the club accounting for every coin,
// pack and card, and the club still the club: nothing set aside, no history
// lost since the run began.
//
// A session NAME.script may have a NAME.setup beside it: a script played to
// its end, never killed, before each killed run (the cards a challenge needs,
// a squad for a match), so no killed run begins with a set-up step.
//
//   tavrin-crash --game build/tavrin --sessions tests/crash/sessions --kills 500
//   tavrin-crash --game build/tavrin --sessions tests/crash/sessions --sweep 5 [--session NAME]
//   tavrin-crash ... --club tests/data/fixtures/club-killed-mid-write/saved20.db
//
// The sweep kills each session (or the one named) at every MS milliseconds of
// its run, one kill a run, until a run ends before its kill. --club starts
// from a club of its own (a big club makes long commits, so more kills land
// in the middle of one). New screens that
// move coins or cards add their session script to the sessions folder.
// Prints a line per problem and a summary; exits 0 when every check passed.
#include "ClubCheck.h"

#include "platform/core/Clock.h"
#include "platform/core/CommandLine.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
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
    int kills = -1; // -1: 50 kills at random moments, or every kill of a sweep
    unsigned long long seed = 1;
    bool keep = false;
    double sweepMs = 0;
    std::string only;
    fs::path club; // a saved20.db (with its journal, if one is beside it) to start from
};

// The options; false when the program ends now with `exitCode` (after --help
// or a refusal, which names what is wrong).
bool parse(int argc, char** argv, Options& o, int& exitCode) {
    tavrin::CommandLine cl("tavrin-crash",
                           "Kills the game at random moments (or at every step of a sweep) while it plays the "
                           "session scripts, starts it again on the files the kill left, and checks that the "
                           "club lost and created nothing.");
    cl.text("--game", "PATH", o.game, "the game to run").required();
    cl.path("--sessions", "DIR", o.sessions, "the folder of *.script sessions (and their *.setup steps)").required();
    cl.integer("--kills", "N", o.kills, 1, 100000000, "how many kills (default 50, or every kill of a sweep)");
    cl.integer("--seed", "N", o.seed, "the seed of the kill moments (default 1)");
    cl.path("--work", "DIR", o.work, "where the runs' data folders go (default a temporary folder)");
    cl.flag("--keep", o.keep, "keep the work folder afterwards");
    cl.real("--sweep", "MS", o.sweepMs, 0.001, 60000, "kill at every step of MS milliseconds through each run");
    cl.text("--session", "NAME", o.only, "run only this session");
    cl.path("--club", "FILE", o.club, "start every run from this saved20.db (and its journal beside it)");
    if (auto outcome = cl.parse(argc, argv); !outcome.proceed) {
        exitCode = outcome.exitCode;
        return false;
    }
    if (o.kills < 0) o.kills = o.sweepMs > 0 ? 1000000 : 50;
    return true;
}

struct Session {
    std::string name;
    fs::path script;
    fs::path setup; // empty when the session needs none
    double seconds = 0.5; // how long a whole run takes, measured
};

// Starts the game on a script; its output goes to `out` (nowhere when empty).
pid_t launch(const Options& o, const fs::path& data, const fs::path& script, int day, std::uint64_t seed,
             const fs::path& out = {}) {
    // Each run is a new day, so once-a-day rewards come round; the calendar
    // never goes back.
    const std::string today = tavrin::Date{2026, 1, 1}.plusDays(day).iso();
    std::vector<std::string> args = {o.game, "--headless", "--data-dir", data.string(), "--seed",
                                     std::to_string(seed), "--today", today, "--script", script.string()};
    pid_t pid = ::fork();
    if (pid == 0) {
        int sink = out.empty() ? ::open("/dev/null", O_WRONLY)
                               : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(sink, 1);
        ::dup2(sink, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    return pid;
}

// Runs a script to its end; the exit status (127: the game did not start).
int runToEnd(const Options& o, const fs::path& data, const fs::path& script, int day, const fs::path& out = {}) {
    pid_t pid = launch(o, data, script, day, 1, out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A journal SQLite would play back when the file is next opened: it is
// there, and its header begins with the journal's magic (a committed
// transaction deletes the journal or zeroes that header).
bool hotJournal(const fs::path& journal) {
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::ifstream in(journal, std::ios::binary);
    unsigned char head[8] = {};
    return in.read(reinterpret_cast<char*>(head), 8) && std::equal(head, head + 8, magic);
}

struct Tally {
    int kills = 0, finished = 0, rounds = 0, midWrite = 0, hot = 0;
    int corrupt = 0, accounting = 0, lostClub = 0, other = 0;
    std::map<std::string, int> killsBySession, hotBySession;
    bool clean() const { return corrupt == 0 && accounting == 0 && lostClub == 0 && other == 0; }
};

struct Round {
    bool killed = false;
};

// What the restarted game must never say.
const char* const kLossTexts[] = {"could not be read", "club file was damaged", "cannot open your club",
                                  "open in another program"};

// One round: the session's set-up played whole, the club's history noted,
// the session killed after `delay` seconds (or run to its end), the game
// started again on the untouched folder, and only then the checks.
Round playRound(const Options& o, const fs::path& data, const Session& s, double delay, int day,
                std::uint64_t seed, Tally& t) {
    Round r;
    ++t.rounds;
    std::error_code ec;
    std::vector<std::string> problems;
    if (!s.setup.empty() && fs::exists(data / "saved20.db", ec)) {
        const int rc = runToEnd(o, data, s.setup, day, o.work / "setup.log");
        if (rc != 0)
            problems.push_back("the set-up " + s.setup.filename().string() + " failed (exit " + std::to_string(rc) +
                               "): " + slurp(o.work / "setup.log"));
    }
    const tavrin::crash::ClubSnapshot before = tavrin::crash::snapshotClub(data);

    pid_t pid = launch(o, data, s.script, day, seed);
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
        r.killed = WIFSIGNALED(status);
    }
    if (r.killed) {
        ++t.kills;
        ++t.killsBySession[s.name];
        bool mid = false, hot = false;
        for (const char* f : {"saved20.db-journal", "info20.db-journal", "players20.db-journal"}) {
            mid = mid || (fs::exists(data / f, ec) && fs::file_size(data / f, ec) > 0);
            hot = hot || hotJournal(data / f);
        }
        t.midWrite += mid;
        t.hot += hot;
        t.hotBySession[s.name] += hot;
    } else {
        ++t.finished;
    }

    // The player starts the game again; it meets the folder as the kill left it.
    const fs::path restartLog = o.work / "restart.log";
    const int rc = runToEnd(o, data, o.work / "restart.script", day, restartLog);
    const std::string said = slurp(restartLog);
    bool lost = false;
    if (rc != 0) {
        problems.push_back("the game did not start again (exit " + std::to_string(rc) + "): " + said);
        lost = true;
    }
    for (const char* text : kLossTexts)
        if (said.find(text) != std::string::npos) {
            const auto at = said.rfind('\n', said.find(text));
            const auto end = said.find('\n', said.find(text));
            problems.push_back("at the restart the game said: " +
                               said.substr(at == std::string::npos ? 0 : at + 1,
                                           end == std::string::npos ? std::string::npos : end - at - 1));
            lost = true;
        }
    for (auto& p : tavrin::crash::continuityProblems(before, data)) {
        problems.push_back(std::move(p));
        lost = true;
    }
    auto report = tavrin::crash::checkClubFolder(data);
    t.corrupt += report.corruptDatabase;
    t.accounting += report.accountingFault;
    t.lostClub += lost;
    t.other += !report.problems.empty() && !report.corruptDatabase && !report.accountingFault;
    for (auto& p : report.problems) problems.push_back(std::move(p));
    if (!problems.empty() && !lost && !report.corruptDatabase && !report.accountingFault &&
        report.problems.empty())
        ++t.other; // a set-up that failed
    for (const auto& p : problems)
        std::cout << "round " << t.rounds << " (" << s.name << ", " << (r.killed ? "killed" : "finished") << " at "
                  << static_cast<int>(delay * 1000) << " ms): " << p << "\n";
    return r;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (int exitCode = 0; !parse(argc, argv, o, exitCode)) return exitCode;
    std::vector<Session> sessions;
    for (const auto& e : fs::directory_iterator(o.sessions))
        if (e.path().extension() == ".script") {
            Session s{e.path().stem().string(), e.path(), {}};
            fs::path setup = e.path();
            setup.replace_extension(".setup");
            if (fs::exists(setup)) s.setup = setup;
            sessions.push_back(s);
        }
    std::sort(sessions.begin(), sessions.end(), [](auto& a, auto& b) { return a.name < b.name; });
    if (sessions.empty()) {
        std::cerr << "tavrin-crash: no .script sessions in " << o.sessions << "\n";
        return 2;
    }
    if (!o.only.empty() &&
        std::none_of(sessions.begin(), sessions.end(), [&](const Session& s) { return s.name == o.only; })) {
        std::cerr << "tavrin-crash: no session " << o.only << " in " << o.sessions << "\n";
        return 2;
    }
    if (o.work.empty()) o.work = fs::temp_directory_path() / ("tavrin-crash-" + std::to_string(::getpid()));
    fs::remove_all(o.work);
    const fs::path data = o.work / "club";
    fs::create_directories(data);
    {
        std::ofstream restart(o.work / "restart.script");
        restart << "# The player starts the game again after the kill.\nscene StartScene\nwait 1\n";
    }

    // Each session once, whole, to learn how long it runs (and that it runs).
    int day = 0;
    {
        const fs::path scratch = o.work / "measure";
        fs::create_directories(scratch);
        for (auto& s : sessions) {
            if (!s.setup.empty() && fs::exists(scratch / "saved20.db"))
                runToEnd(o, scratch, s.setup, day);
            auto t0 = Clock::now();
            if (runToEnd(o, scratch, s.script, day++) == 127) {
                std::cerr << "tavrin-crash: cannot run " << o.game << "\n";
                return 2;
            }
            s.seconds = std::max(0.02, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        auto report = tavrin::crash::checkClubFolder(scratch);
        for (const auto& p : report.problems) std::cout << "uninterrupted run: " << p << "\n";
        if (!report.problems.empty()) return 1;
        fs::remove_all(scratch);
    }

    if (!o.club.empty()) {
        // A club brought along (a big one makes long commits): the game
        // installs its catalogue first, then the club takes the new one's place.
        runToEnd(o, data, o.work / "restart.script", day++);
        for (const char* suffix : {"", "-journal"}) {
            fs::path from = o.club;
            from += suffix;
            if (!fs::exists(from)) continue;
            const fs::path to = data / (std::string("saved20.db") + suffix);
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        }
    }

    std::mt19937_64 rng(o.seed);
    Tally t;
    if (o.sweepMs > 0) {
        // A club first, then each session killed at every step of its run.
        for (const auto& s : sessions)
            if (s.name == sessions.front().name && o.only != s.name) runToEnd(o, data, s.script, day++);
        for (const auto& s : sessions) {
            if (!o.only.empty() && s.name != o.only) continue;
            for (double at = o.sweepMs / 1000.0; t.kills < o.kills; at += o.sweepMs / 1000.0)
                if (!playRound(o, data, s, at, day++, rng(), t).killed) break;
        }
    } else {
        while (t.kills < o.kills) {
            // Mostly in order (a club is started before it shops), sometimes any.
            const Session& s = t.rounds < 1 ? sessions.front()
                                            : sessions[std::uniform_int_distribution<std::size_t>(0, sessions.size() - 1)(rng)];
            if (!o.only.empty() && s.name != o.only && t.rounds > 0) continue;
            const double delay = std::uniform_real_distribution<double>(0.0, s.seconds * 1.1)(rng);
            playRound(o, data, s, delay, day++, rng(), t);
        }
    }
    std::cout << "kills: " << t.kills << " (";
    bool first = true;
    for (const auto& [name, n] : t.killsBySession) {
        std::cout << (first ? "" : ", ") << name << " " << n;
        first = false;
    }
    std::cout << "), of them in the middle of a commit: " << t.midWrite << ", sessions run to the end: " << t.finished
              << ", rounds: " << t.rounds << "\n";
    std::cout << "kills that left a hot journal: " << t.hot << " (";
    first = true;
    for (const auto& [name, n] : t.hotBySession) {
        if (n == 0) continue;
        std::cout << (first ? "" : ", ") << name << " " << n;
        first = false;
    }
    std::cout << ")\n"
              << "corrupt databases: " << t.corrupt << ", rounds with coins, packs or cards lost or made: "
              << t.accounting << ", rounds where the club was set aside, restarted or lost history: " << t.lostClub
              << ", other problems: " << t.other << "\n";
    std::cout << (t.clean() ? "CLEAN" : "PROBLEMS FOUND") << "\n";
    if (!o.keep) fs::remove_all(o.work);
    return t.clean() ? 0 : 1;
}
