// Game services: the completion queue, the desktop form over files and the
// in-memory form.
//
// Cloud layout: <cloud>/<saved game name>/<device>.save, one file per
// installation that wrote the game, each starting with the line
// "TVSAVE1 <written at, ms since the epoch>" followed by the blob. Open picks
// the newest version; a write stamps itself later than every version it saw,
// so the game just written is the one the next open finds.
#include "platform/services/GameServices.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tavrin {
namespace fs = std::filesystem;

namespace {

// Holds the process-wide game services and implements both forms of them. slot() is filled with
// the in-memory form on first use, so global() works before anything is installed; install() swaps
// the pointer, which must not be null because global() dereferences it. In both forms a saved-game
// call does its work at once and hands only the result to later(), so the callback runs in a
// following poll(). The desktop form asks cloudProblem() before it reads or writes saved games,
// and an empty error string means success all the way to the callback.
std::shared_ptr<GameServices>& slot() {
    static std::shared_ptr<GameServices> services = std::make_shared<MemoryGameServices>();
    return services;
}

// The trailing blank belongs to the magic, so the digits of the stamp begin right at
// kSaveMagic.size().
constexpr std::string_view kSaveMagic = "TVSAVE1 ";
const std::string kSignedOut = "not signed in to the game services";

std::string hostName() {
    // Zero-filled and one byte longer than the size passed on, so the name stays terminated even
    // when it is cut short.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) == 0 && buf[0]) {
        return buf;
    }
    return "desktop";
}

// Device ids become file names; anything outside the safe set turns to '_'.
std::string safeFileStem(std::string text) {
    for (char& c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok) {
            c = '_';
        }
    }
    // The result is never empty and has at most 100 characters: "my.pc" becomes "my_pc", and ""
    // becomes "desktop".
    return text.empty() ? "desktop" : text.substr(0, 100);
}

struct Version {
    fs::path file;
    std::int64_t stamp = 0;
};

// Reads one version's header; nullopt for a file that is not a saved game.
std::optional<std::int64_t> readStamp(const fs::path& file, std::string* body) {
    std::string bytes;
    // A file shorter than the magic compares unequal, so an empty or cut-off file is rejected
    // before the substr calls below.
    if (!paths::readFile(file, bytes) || bytes.compare(0, kSaveMagic.size(), kSaveMagic) != 0) {
        return std::nullopt;
    }
    const auto eol = bytes.find('\n');
    if (eol == std::string::npos) {
        return std::nullopt;
    }
    const std::string digits = bytes.substr(kSaveMagic.size(), eol - kSaveMagic.size());
    // std::stoll would accept leading blanks and signs, so the digits are checked first: a stamp
    // of "1700" passes, while "-5", " 5" and "" make the file unreadable.
    if (digits.empty() || digits.size() > 19 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Filled only once the header has passed, so the caller's string is untouched on failure. The
    // blob is everything after the first newline; it may be empty or contain newlines itself.
    if (body) {
        *body = bytes.substr(eol + 1);
    }
    return std::stoll(digits);
}

// The newest readable version in a saved game's folder. Equal stamps are
// broken by file name so every installation picks the same one.
std::optional<Version> newestVersion(const fs::path& folder) {
    std::optional<Version> best;
    std::error_code ec;
    // A folder that is missing or cannot be opened gives an end iterator here, so the result is
    // nullopt, the same as for a folder without versions.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".save") {
            continue;
        }
        auto stamp = readStamp(entry.path(), nullptr);
        if (!stamp) {
            log::warning("cloud save: ignoring unreadable version " + entry.path().string());
            continue;
        }
        // The order of a directory listing is unspecified, so the tie-break must not depend on it:
        // with a.save and b.save both stamped 700, b.save wins whichever comes first.
        if (!best || *stamp > best->stamp ||
            (*stamp == best->stamp && entry.path().filename() > best->file.filename())) {
            best = Version{entry.path(), *stamp};
        }
    }
    return best;
}

} // namespace

// The reference does not keep the object alive, so it must not be held across an install() that
// may release the last owner.
GameServices& GameServices::global() { return *slot(); }
void GameServices::install(std::shared_ptr<GameServices> services) { slot() = std::move(services); }

void GameServicesBase::poll() {
    // The queue is taken out before any callback runs, because a callback that starts another
    // operation pushes onto due_ and could invalidate a loop over that same vector. The clear()
    // gives the moved-from vector a defined, empty state. Completions run in the order they were
    // queued.
    auto due = std::move(due_);
    due_.clear();
    for (auto& completion : due) {
        completion();
    }
}

bool validSavedGameName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name == "." || name == "..") {
        return false;
    }
    // No path separator is in the allowed set, so together with the refusal of "." and ".." a
    // valid name stays one folder directly under the cloud folder.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '_' || c == '-' || c == '.';
    });
}

// ---- desktop ---------------------------------------------------------------

DesktopGameServices::Config DesktopGameServices::configFromSettings(bool startSignedOut) {
    const Settings& s = Settings::global();
    Config c;
    c.userName = s.getString("userName", "");
    c.startSignedOut = startSignedOut;
    c.dataDir = paths::data();
    // The test is for presence, not content: a blank "cloudFolder" does not select the default but
    // leaves the path empty, which cloudProblem() reports as missing.
    if (s.has("cloudFolder")) {
        // A folder the player chose (a synced or network folder) is used as it
        // is: when it is missing, saving and restoring report it.
        c.cloudDir = s.getString("cloudFolder", "");
    } else {
        // The default folder is ours to make, so a new player's first start
        // does not greet them with a missing-folder error. It lives in the
        // data folder: a folder beside it would be shared by every club whose
        // data folder has the same parent (--data-dir /some/dir/x offered
        // each new club under /some/dir the others' saves).
        c.cloudDir = c.dataDir / "cloud";
        std::error_code ec;
        // A failure is not reported here; cloudProblem() looks at the folder again on each
        // saved-game operation and reports it then.
        fs::create_directories(c.cloudDir, ec);
    }
    c.deviceId = s.getString("deviceId", "");
    return c;
}

DesktopGameServices::DesktopGameServices(Config config) : config_(std::move(config)) {
    // A desktop has no game-services account, so no player name of its own
    // unless the settings give one; the login name is the computer's
    // account, not a name its player chose to show to others online.
    userName_ = config_.userName;
    // This names the one version file this installation writes in each saved game's folder, so
    // changing the id starts a new file beside the old one.
    device_ = safeFileStem(config_.deviceId.empty() ? hostName() : config_.deviceId);
    signedIn_ = !config_.startSignedOut;
    std::string text;
    const fs::path file = config_.dataDir / "achievements.json";
    std::error_code ec;
    // A missing file means no achievements yet and is not logged as an error.
    if (fs::exists(file, ec)) {
        // With exceptions turned off, bad JSON yields a discarded value, which is not an object.
        // An unreadable file is parsed as empty text and so reaches the same error branch.
        auto doc = nlohmann::json::parse(paths::readFile(file, text) ? text : "", nullptr, false);
        if (doc.is_object() && doc.contains("unlocked") && doc["unlocked"].is_array()) {
            for (const auto& name : doc["unlocked"]) {
                if (name.is_string()) {
                    achievements_.insert(name.get<std::string>());
                }
            }
        } else {
            log::error("achievements: cannot read " + file.string());
        }
    }
}

std::int64_t DesktopGameServices::now() const {
    if (config_.nowMs) {
        return config_.nowMs();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The sign-in takes effect in the poll that runs this completion, so a saved-game call made before
// then still fails as signed out. The flag is set before done runs, which lets the callback start
// cloud work directly.
void DesktopGameServices::signIn(Done done) {
    later([this, done = std::move(done)] {
        signedIn_ = true;
        log::line(userName_.empty() ? std::string("game services: signed in")
                                    : "game services: signed in as " + userName_);
        if (done) {
            done(true, "");
        }
    });
}

// The set in memory is the master copy, and each new unlock rewrites the whole file from it. If
// the write fails, the unlock still holds for this run and goes out again with the next new one.
void DesktopGameServices::unlockAchievement(std::string_view name) {
    if (!signedIn_ || achievementUnlocked(name)) {
        return;
    }
    achievements_.insert(std::string(name));
    nlohmann::json doc = {{"unlocked", nlohmann::json::array()}};
    for (const auto& a : achievements_) {
        doc["unlocked"].push_back(a);
    }
    // The replace handler substitutes invalid UTF-8 in a name, where the default handler would
    // throw.
    const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!paths::writeFileAtomic(config_.dataDir / "achievements.json", text.data(), text.size())) {
        log::error("achievements: cannot write " + (config_.dataDir / "achievements.json").string());
    }
    log::line("achievement unlocked: " + std::string(name));
}

bool DesktopGameServices::achievementUnlocked(std::string_view name) const {
    return achievements_.find(name) != achievements_.end();
}

// Sign-in is tested first, so a signed-out player gets that message without any disk access. The
// file checks take an error_code and do not throw; a failed existence check counts as missing.
std::string DesktopGameServices::cloudProblem() const {
    if (!signedIn_) {
        return kSignedOut;
    }
    std::error_code ec;
    if (config_.cloudDir.empty() || !fs::exists(config_.cloudDir, ec)) {
        return "cloud folder missing: " + config_.cloudDir.string();
    }
    if (!fs::is_directory(config_.cloudDir, ec)) {
        return "cloud folder is not a folder: " + config_.cloudDir.string();
    }
    return "";
}

void DesktopGameServices::fetchSavedGames(ListDone done) {
    std::string problem = cloudProblem();
    std::vector<std::string> names;
    if (problem.empty()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(config_.cloudDir, ec)) {
            const std::string name = entry.path().filename().string();
            // A folder is listed only when it holds at least one readable version, so empty
            // folders and unrelated ones stay out.
            if (entry.is_directory(ec) && validSavedGameName(name) && newestVersion(entry.path())) {
                names.push_back(name);
            }
        }
        if (ec) {
            problem = "cannot list the cloud folder: " + ec.message();
        }
        std::sort(names.begin(), names.end());
    }
    later([done = std::move(done), problem, names] {
        if (done) {
            done(problem.empty(), problem, problem.empty() ? names : std::vector<std::string>{});
        }
    });
}

void DesktopGameServices::openSavedGame(std::string_view name, OpenDone done) {
    std::string problem = cloudProblem();
    SavedGame game;
    game.name = std::string(name);
    if (problem.empty() && !validSavedGameName(name)) {
        problem = "invalid saved game name";
    }
    if (problem.empty()) {
        // Finding no version is not an error: the callback gets ok with exists false, and the same
        // SavedGame can be passed to writeSavedGame to create the first one.
        if (auto newest = newestVersion(config_.cloudDir / game.name)) {
            game.exists = true;
            game.writtenAtMs = newest->stamp;
            game.source = newest->file.string();
        }
    }
    later([done = std::move(done), problem, game] {
        if (done) {
            done(problem.empty(), problem, game);
        }
    });
}

void DesktopGameServices::readSavedGame(const SavedGame& game, ReadDone done) {
    std::string problem = cloudProblem();
    std::optional<Blob> data;
    // A game that does not exist reads successfully as nullopt, which differs from an existing
    // save with an empty blob.
    if (problem.empty() && game.exists) {
        std::string body;
        // Reads the file that open chose and does not search again, so a newer version from
        // another installation is seen only after another open.
        if (readStamp(game.source, &body)) {
            data = Blob(body.begin(), body.end());
        } else {
            problem = "cannot read " + game.source;
        }
    }
    later([done = std::move(done), problem, data = std::move(data)] {
        if (done) {
            done(problem.empty(), problem, problem.empty() ? data : std::nullopt);
        }
    });
}

void DesktopGameServices::writeSavedGame(const SavedGame& game, const Blob& data, Done done) {
    std::string problem = cloudProblem();
    if (problem.empty() && !validSavedGameName(game.name)) {
        problem = "invalid saved game name";
    }
    if (problem.empty()) {
        const fs::path folder = config_.cloudDir / game.name;
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::int64_t stamp = now();
        // A clock that runs behind must not make this write lose: with now() at 1000 and the
        // newest version at 5000, the stamp becomes 5001. With now() at 9000 it stays 9000.
        if (auto newest = newestVersion(folder)) {
            stamp = std::max(stamp, newest->stamp + 1);
        }
        std::string bytes = std::string(kSaveMagic) + std::to_string(stamp) + "\n";
        bytes.append(data.begin(), data.end());
        // Each installation replaces only the file under its own device name, leaving the versions
        // of differently named devices in place.
        const fs::path file = folder / (device_ + ".save");
        // ec still holds the result of create_directories, since newestVersion() uses its own
        // error code.
        if (ec || !paths::writeFileAtomic(file, bytes.data(), bytes.size())) {
            problem = "cannot write " + file.string();
        }
    }
    later([done = std::move(done), problem] {
        if (done) {
            done(problem.empty(), problem);
        }
    });
}

// ---- memory ----------------------------------------------------------------

void MemoryGameServices::signIn(Done done) {
    later([this, done = std::move(done)] {
        // The fault switch is read when the completion runs, so a test can still change it between
        // signIn() and poll(). A failed sign-in leaves the current state as it was.
        if (!signInFails_) {
            signedIn_ = true;
        }
        if (done) {
            done(!signInFails_, signInFails_ ? "sign-in failed" : "");
        }
    });
}

void MemoryGameServices::unlockAchievement(std::string_view name) {
    // insert() reports whether the name was new, so a repeated unlock logs nothing.
    if (signedIn_ && achievements_.insert(std::string(name)).second) {
        log::line("achievement unlocked: " + std::string(name));
    }
}

bool MemoryGameServices::achievementUnlocked(std::string_view name) const {
    return achievements_.find(name) != achievements_.end();
}

void MemoryGameServices::fetchSavedGames(ListDone done) {
    // Being signed out takes precedence over the planted failure. Both are sampled at the call, so
    // changing them before the poll does not alter this result.
    const std::string problem = !signedIn_ ? kSignedOut : failure_;
    std::vector<std::string> names;
    // The map iterates in name order, so the list is sorted as in the desktop form.
    for (const auto& [name, blob] : saves_) {
        names.push_back(name);
    }
    later([done = std::move(done), problem, names] {
        if (done) {
            done(problem.empty(), problem, problem.empty() ? names : std::vector<std::string>{});
        }
    });
}

void MemoryGameServices::openSavedGame(std::string_view name, OpenDone done) {
    const std::string problem = !signedIn_ ? kSignedOut : failure_;
    SavedGame game;
    game.name = std::string(name);
    // Names are not validated here and writtenAtMs stays 0, as this form keeps a single blob per
    // name and has no versions to compare.
    game.exists = saves_.count(game.name) > 0;
    game.source = "memory";
    later([done = std::move(done), problem, game] {
        if (done) {
            done(problem.empty(), problem, game);
        }
    });
}

void MemoryGameServices::readSavedGame(const SavedGame& game, ReadDone done) {
    const std::string problem = !signedIn_ ? kSignedOut : failure_;
    std::optional<Blob> data;
    // The lookup goes by name and ignores exists and source, so a blob planted after the open is
    // found too.
    if (auto it = saves_.find(game.name); it != saves_.end()) {
        data = it->second;
    }
    later([done = std::move(done), problem, data = std::move(data)] {
        if (done) {
            done(problem.empty(), problem, problem.empty() ? data : std::nullopt);
        }
    });
}

void MemoryGameServices::writeSavedGame(const SavedGame& game, const Blob& data, Done done) {
    const std::string problem = !signedIn_ ? kSignedOut : failure_;
    // A failing write leaves the stored blob unchanged.
    if (problem.empty()) {
        saves_[game.name] = data;
    }
    later([done = std::move(done), problem] {
        if (done) {
            done(problem.empty(), problem);
        }
    });
}

} // namespace tavrin
