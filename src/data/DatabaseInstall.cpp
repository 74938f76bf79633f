// The install step; see DatabaseInstall.h.
#include "data/DatabaseInstall.h"

#include "data/CheckedFiles.h"
#include "data/ClubLedger.h"
#include "data/ClubRecovery.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <set>
#include <sys/stat.h>

namespace tavrin::data {

namespace fs = std::filesystem;

namespace {

// The ready note is written inside the staging folder and so goes away with it, while the checked
// note lies in the data folder itself, beside the catalogue files it describes.
constexpr std::string_view kStagingFolder = "catalogue-new";
constexpr std::string_view kReadyNote = "ready";
constexpr std::string_view kCheckedNote = "catalogue-checked";

// Identifies the content of a file: its size, modification time and a hash
// of its bytes ("size:sec.nsec:hash"). No inode or device: a folder copied,
// restored from a backup or moved to another disk keeps its stamps as long as
// its bytes are the same. Empty when the file cannot be read.
struct FileStamp {
    std::uint64_t size = 0;
    std::string mtime; // "sec.nsec"
    std::string hash;  // 16 hex digits; empty until computed
};

bool statStamp(const fs::path& file, FileStamp& out) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return false;
    out.size = static_cast<std::uint64_t>(info.st_size);
    out.mtime = std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    return true;
}

// A 64-bit hash of the file's bytes, read in blocks (word-at-a-time
// multiply-xorshift: a few milliseconds for the whole catalogue). Empty when
// the file cannot be read.
std::string contentHash(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = 0xCBF29CE484222325ull;
    std::vector<char> block(1 << 16);
    std::uint64_t total = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        std::size_t i = 0;
        for (; i + 8 <= got; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, block.data() + i, 8);
            h = (h ^ w) * kMul;
            h ^= h >> 29;
        }
        for (; i < got; ++i)
            h = (h ^ static_cast<unsigned char>(block[i])) * 0x100000001B3ull;
        total += got;
    }
    if (in.bad())
        return {};
    h ^= total;
    h *= kMul;
    h ^= h >> 32;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string fileStamp(const fs::path& file) {
    FileStamp s;
    if (!statStamp(file, s))
        return {};
    s.hash = contentHash(file);
    if (s.hash.empty())
        return {};
    return std::to_string(s.size) + ":" + s.mtime + ":" + s.hash;
}

// Both stamps are joined, so a change to either file makes the stored note differ and brings back
// the full check of the pair.
std::string catalogueStamp(const fs::path& dataFolder) {
    return fileStamp(dataFolder / playersDb) + "|" + fileStamp(dataFolder / infoDb);
}

// Whether `file` is still the file `noted` ("size:mtime:hash") describes.
// The same size and time are taken as the same file without reading it (a
// kept folder, `cp -a`); another time with the same size is read and
// compared by hash (a plain copy), `touched` then set so the note is renewed.
bool stampStillHolds(const fs::path& file, std::string_view noted, bool& touched) {
    const auto a = noted.find(':');
    const auto b = a == std::string_view::npos ? a : noted.find(':', a + 1);
    if (b == std::string_view::npos)
        return false; // an older note (with the file number) or damage
    FileStamp now;
    if (!statStamp(file, now) || std::to_string(now.size) != noted.substr(0, a))
        return false;
    if (now.mtime == noted.substr(a + 1, b - a - 1))
        return true;
    const std::string hash = contentHash(file);
    if (hash.empty() || hash != noted.substr(b + 1))
        return false;
    touched = true;
    return true;
}

// Whether the "catalogue-checked" note still describes both catalogue files.
bool catalogueNoteHolds(const fs::path& dataFolder, bool& touched) {
    std::string note;
    if (!paths::readFile(dataFolder / kCheckedNote, note))
        return false;
    const auto bar = note.find('|');
    if (bar == std::string::npos)
        return false;
    const std::string_view text(note);
    return stampStillHolds(dataFolder / playersDb, text.substr(0, bar), touched) &&
           stampStillHolds(dataFolder / infoDb, text.substr(bar + 1), touched);
}

// Size and time of both files: what tells a background check's answer is
// about the files still in place.
std::string catalogueQuickStamp(const fs::path& dataFolder) {
    std::string out;
    for (std::string_view file : {playersDb, infoDb}) {
        FileStamp s;
        if (!statStamp(dataFolder / file, s))
            return {};
        out += std::to_string(s.size) + ":" + s.mtime + "|";
    }
    return out;
}

// Serves both the staged catalogue and the club file. The whole file is read into memory first, so
// a failed read leaves the target untouched.
bool copyPackaged(const fs::path& from, const fs::path& to) {
    std::string bytes;
    if (!paths::readFile(from, bytes)) {
        log::error("cannot read packaged database " + from.string());
        return false;
    }
    if (!paths::writeFileAtomic(to, bytes.data(), bytes.size())) {
        log::error("cannot write database " + to.string());
        return false;
    }
    // A kept connection still reads the file that was there.
    ConnectionPool::closeFile(to);
    return true;
}

// Accepts a plain decimal number followed only by spaces or line ends: "12\n" gives 12. "12a" is
// refused because parsing stops before the end, " 12" because from_chars skips no leading space,
// and "-1" and "1000000" by the range test. `out` is written only on success, so callers keep
// their default.
bool parseVersion(std::string_view text, int& out) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < 0 ||
        v > kMaxCatalogueVersion)
        return false;
    out = v;
    return true;
}

// Moves the staged files into place and records their version; the ready
// note is removed last, with the folder, so a stop part-way is finished by
// the next start.
bool commitStaged(const fs::path& dataFolder, Preferences& prefs, int version) {
    // Each step can be repeated: a second run skips files already moved, then syncs, stores the
    // version and notes the check again. That is what lets finishLeftoverStaging call this after a
    // stop at any point, even when both files had been moved but the version was not yet stored.
    const fs::path staging = catalogueStaging(dataFolder);
    for (std::string_view file : {playersDb, infoDb}) {
        std::error_code ec;
        if (!fs::exists(staging / file, ec))
            continue; // moved before a stop
        fs::rename(staging / file, dataFolder / file, ec);
        if (ec) {
            log::error("cannot install " + std::string(file) + ": " + ec.message());
            return false;
        }
        ConnectionPool::closeFile(dataFolder / file);
    }
    // The renames reach the disk before the note goes with the folder.
    if (!paths::syncToDisk(dataFolder))
        return false;
    // The version is stored only after both renames and the sync, so a stop in between leaves the
    // old number and the ready note, never a new number beside old files.
    prefs::lastDbUpdate.set(prefs, std::to_string(version));
    // Must follow the renames, since the stamp is taken from the files in the data folder and
    // would otherwise describe the previous catalogue.
    markCatalogueChecked(dataFolder);
    std::error_code ec;
    fs::remove_all(staging, ec);
    return true;
}

// A staging folder left by an earlier run: finished when it was ready,
// removed otherwise.
void finishLeftoverStaging(const fs::path& dataFolder, Preferences& prefs) {
    const fs::path staging = catalogueStaging(dataFolder);
    std::error_code ec;
    if (!fs::exists(staging, ec))
        return;
    std::string note;
    int version = 0;
    // The note alone decides, without checking the files again, because installStagedCatalogue
    // writes it only after the checks and flushes have passed. The version comes from the note, as
    // a downloaded catalogue may be newer than the application.
    if (paths::readFile(staging / kReadyNote, note) && parseVersion(note, version)) {
        log::line("finishing the install of catalogue " + std::to_string(version));
        commitStaged(dataFolder, prefs, version);
        return;
    }
    fs::remove_all(staging, ec);
}

bool catalogueFilesPresent(const fs::path& dataFolder, std::string& problem) {
    for (std::string_view file : {playersDb, infoDb}) {
        std::error_code ec;
        if (!fs::exists(dataFolder / file, ec)) {
            problem = std::string(file) + " is missing";
            return false;
        }
    }
    return true;
}

// Empty when the installed catalogue is in place and sound. The content rules
// run again only when a file changed since they last passed (and a pass is
// noted). Reads only; the note to write (empty: none) goes to `noteToWrite`,
// so a check on a worker leaves the writing to the game's thread.
std::string installedCatalogueProblem(const fs::path& dataFolder, std::string& noteToWrite) {
    noteToWrite.clear();
    std::string missing;
    if (!catalogueFilesPresent(dataFolder, missing))
        return missing;
    bool touched = false;
    if (catalogueNoteHolds(dataFolder, touched)) {
        for (std::string_view file : {playersDb, infoDb}) {
            std::string problem = checkDatabaseFile(dataFolder / file, file);
            if (!problem.empty())
                return std::string(file) + ": " + problem;
        }
        if (touched)
            noteToWrite = catalogueStamp(dataFolder);
        return {};
    }
    std::string problem = checkCatalogueFolder(dataFolder);
    if (problem.empty())
        noteToWrite = catalogueStamp(dataFolder);
    return problem;
}

std::string installedCatalogueProblem(const fs::path& dataFolder) {
    std::string note;
    std::string problem = installedCatalogueProblem(dataFolder, note);
    if (!note.empty() && !paths::writeFileAtomic(dataFolder / kCheckedNote, note.data(), note.size()))
        log::warning("cannot note the checked catalogue in " + dataFolder.string());
    return problem;
}

// ---- the club file ----

// What the player is told when the club is held by another program or
// cannot be opened; the game stops without touching it.
std::string blockedClubMessage(const ClubFileCheck& check, const fs::path& saved) {
    if (check.state == ClubFileCheck::State::InUse)
        return "Your club is open in another program (a backup or a database tool). Close that "
               "program first, then start the game again. Nothing of your club was changed.\n(club file: " +
               saved.string() + ")";
    return "The game cannot open your club file (" + check.problem +
           "). Nothing of your club was changed. Check that the file and its folder may be "
           "written, then start the game again.\n(club file: " + saved.string() + ")";
}

void installClub(const fs::path& packagedFolder, const fs::path& dataFolder, InstallResult& result) {
    const fs::path saved = dataFolder / savedDb;
    const fs::path packaged = packagedFolder / savedDb;
    using State = ClubFileCheck::State;
    ClubFileCheck check = checkClubFile(saved);
    switch (check.state) {
    case State::Missing:
        break;
    case State::Sound:
    case State::OlderLayout:
        if (check.state == State::OlderLayout)
            log::warning("saved20.db: " + check.problem + "; the club is kept as it is");
        if (!check.cellIssues.empty()) {
            try {
                Connection club(saved);
                repairClubCells(club, check.cellIssues);
            } catch (const std::exception& e) {
                log::error(std::string("saved20.db: cannot mend its cells: ") + e.what());
            }
        }
        return;
    case State::InUse:
    case State::Inaccessible:
        log::error("saved20.db: " + check.problem + "; the club is left as it is and the game stops");
        result.clubBlocked = blockedClubMessage(check, saved);
        result.failed.emplace_back(savedDb);
        return;
    case State::NoClub:
        log::line("saved20.db holds no club (" + check.problem + "); installing the packaged one");
        result.repaired.push_back(std::string(savedDb) + ": " + check.problem);
        // A journal left beside it would be played back into the new file.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            fs::path j = saved;
            j += suffix;
            std::error_code ec;
            fs::remove(j, ec);
        }
        break;
    case State::Damaged: {
        std::string packagedProblem = checkDatabaseFile(packaged, savedDb);
        if (!packagedProblem.empty()) {
            log::error("saved20.db cannot be read (" + check.problem +
                       ") and the packaged club is refused (" + packagedProblem + "); left as it is");
            result.failed.emplace_back(savedDb);
            return;
        }
        SalvageResult salvage = salvageClub(saved, packaged);
        if (!salvage.ok) {
            // Never replaced while it cannot be kept.
            log::error("saved20.db cannot be read (" + check.problem + ") nor salvaged: " + salvage.problem);
            result.failed.emplace_back(savedDb);
            return;
        }
        log::error("saved20.db cannot be read (" + check.problem + "); kept as " +
                   salvage.damagedKeptAs.filename().string() + ", " + std::to_string(salvage.rowsKept) +
                   " rows carried into the new club, " + std::to_string(salvage.rowsLost) + " lost");
        result.damagedClub = salvage.damagedKeptAs;
        result.salvage = salvage;
        result.repaired.push_back(std::string(savedDb) + ": " + check.problem);
        result.copied.emplace_back(savedDb);
        return;
    }
    }
    std::string packagedProblem = checkDatabaseFile(packaged, savedDb);
    if (!packagedProblem.empty()) {
        log::error("packaged saved20.db refused: " + packagedProblem);
        result.failed.emplace_back(savedDb);
        return;
    }
    if (copyPackaged(packaged, saved))
        result.copied.emplace_back(savedDb);
    else
        result.failed.emplace_back(savedDb);
}

} // namespace

bool carryOverClub(const fs::path& savedFile, Preferences& prefs) {
    // One key is enough, since either of them shows that an earlier version was used; the other is
    // then read through its preference's own default.
    const bool legacy = prefs.hasKey(prefs::coins.name) || prefs.hasKey(prefs::firstStartGame.name);
    bool carried = false;
    try {
        Connection saved(savedFile);
        // Without the old keys this passes 0 and false, so the call only adds missing tables and
        // carries nothing over. It therefore runs at each start, not just after an update.
        carried = upgradeClubFile(saved, legacy ? prefs::coins.get(prefs) : 0,
                                  legacy && prefs::firstStartGame.get(prefs));
    } catch (const std::exception& e) {
        // The keys stay for the next start to try again.
        log::error(std::string("cannot bring the club up to date: ") + e.what());
        return false;
    }
    // Only once the club holds the balance: a kill before this line leaves
    // the keys, and the next start finds the club row and takes nothing.
    if (legacy) {
        prefs.deleteKey(prefs::coins.name);
        prefs.deleteKey(prefs::firstStartGame.name);
    }
    // Can be false although keys were just deleted: when the club already had its row, the old
    // balance was taken before and the keys were mere leftovers.
    return carried;
}

int applicationVersion() {
    return TAVRIN_APP_VERSION;
}

int storedCatalogueVersion(const Preferences& prefs) {
    int v = 0;
    return parseVersion(prefs::lastDbUpdate.get(prefs), v) ? v : 0;
}

fs::path catalogueStaging(const fs::path& dataFolder) {
    return dataFolder / kStagingFolder;
}

// Call this only for files whose content is known to pass, because later starts rely on the note.
// A failed write is just a warning, as its only cost is that the content rules run again.
void markCatalogueChecked(const fs::path& dataFolder) {
    const std::string stamp = catalogueStamp(dataFolder);
    if (!paths::writeFileAtomic(dataFolder / kCheckedNote, stamp.data(), stamp.size()))
        log::warning("cannot note the checked catalogue in " + dataFolder.string());
}

std::string installStagedCatalogue(const fs::path& dataFolder, Preferences& prefs, int version) {
    const fs::path staging = catalogueStaging(dataFolder);
    std::error_code ec;
    std::string problem;
    // The limit matches the one in parseVersion. A ready note with a larger number would be
    // refused there, and an install stopped half-way could not be finished.
    if (version < 0 || version > kMaxCatalogueVersion)
        problem = "version " + std::to_string(version) + " is out of range";
    else
        problem = checkCatalogueFolder(staging);
    // A download is written as it arrives, unflushed: the files and their
    // names reach the disk before the note vouches for them, so a power cut
    // never leaves a torn file behind a ready note.
    if (problem.empty()) {
        for (std::string_view file : {playersDb, infoDb})
            if (problem.empty() && !paths::syncToDisk(staging / file))
                problem = "cannot flush " + std::string(file) + " to disk";
        // The folder is flushed after its files, because the file names are part of the folder and
        // not of the files.
        if (problem.empty() && !paths::syncToDisk(staging))
            problem = "cannot flush " + staging.string() + " to disk";
    }
    if (problem.empty()) {
        std::string note = std::to_string(version) + "\n";
        if (!paths::writeFileAtomic(staging / kReadyNote, note.data(), note.size()))
            problem = "cannot write to " + staging.string();
    }
    if (!problem.empty()) {
        // Nothing has been renamed yet on this path, so dropping the staging folder leaves the
        // installed catalogue as it was.
        fs::remove_all(staging, ec);
        return problem;
    }
    if (!commitStaged(dataFolder, prefs, version))
        return "cannot move the files into place (finished at the next start)";
    return {};
}

namespace {

// Installs the packaged catalogue over the installed one (`why` it is
// replaced; empty for a plain install), through the staging folder.
void installPackagedCatalogue(const fs::path& packagedFolder, const fs::path& dataFolder,
                              Preferences& prefs, int appVersion, const std::string& why,
                              InstallResult& result) {
    std::error_code ec;
    const fs::path staging = catalogueStaging(dataFolder);
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    bool read = true;
    for (std::string_view file : {playersDb, infoDb})
        read = read && copyPackaged(packagedFolder / file, staging / file);
    std::string problem = read ? installStagedCatalogue(dataFolder, prefs, appVersion)
                               : std::string("cannot copy the packaged files");
    if (problem.empty()) {
        if (!result.repaired.empty())
            log::warning("installed catalogue repaired from the package: " + why);
        result.copied.emplace_back(playersDb);
        result.copied.emplace_back(infoDb);
        result.versionStored = true;
    } else {
        fs::remove_all(staging, ec);
        log::error("packaged catalogue not installed: " + problem);
        result.failed.emplace_back(playersDb);
        result.failed.emplace_back(infoDb);
    }
}

} // namespace

InstallResult installPackagedDatabases(const fs::path& packagedFolder, const fs::path& dataFolder,
                                       Preferences& prefs, int appVersion, CatalogueCheck check) {
    InstallResult result;
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    finishLeftoverStaging(dataFolder, prefs);

    std::string why;
    if (storedCatalogueVersion(prefs) < appVersion) {
        why = "older than the application";
    } else if (check == CatalogueCheck::Deferred && catalogueFilesPresent(dataFolder, why)) {
        result.catalogueCheckDue = true;
    } else {
        if (why.empty())
            why = installedCatalogueProblem(dataFolder);
        if (!why.empty())
            result.repaired.push_back(why);
    }
    if (!why.empty())
        installPackagedCatalogue(packagedFolder, dataFolder, prefs, appVersion, why, result);
    installClub(packagedFolder, dataFolder, result);
    if (result.clubBlocked.empty() && fs::exists(dataFolder / savedDb, ec))
        result.clubUpgraded = carryOverClub(dataFolder / savedDb, prefs);
    return result;
}

std::string damagedClubMessage(const fs::path& movedTo) {
    return "Your club could not be read, so a new club was started. The damaged file was kept as " +
           movedTo.filename().string() + " in the game's data folder.";
}

std::vector<std::string> installNotices(const InstallResult& r) {
    std::vector<std::string> out;
    if (!r.clubBlocked.empty())
        out.push_back(r.clubBlocked);
    if (!r.damagedClub.empty())
        out.push_back(r.salvage ? salvagedClubMessage(*r.salvage) : damagedClubMessage(r.damagedClub));
    return out;
}

// ---- the catalogue check after the first frame ----

namespace {

// One check at a time, for one data folder. The worker only reads (its own
// read-only SQLite handles, none of the game thread's pool); what it found
// is applied on the game's thread.
struct BackgroundCheck {
    std::mutex mutex;
    std::thread worker;
    bool deferring = false;
    bool due = false;     // waiting for runDueCatalogueCheck to start it
    bool running = false; // the worker has it
    bool done = false;    // the worker finished; not applied yet
    fs::path packagedFolder;
    fs::path dataFolder;
    int appVersion = 0;
    std::string before; // size and time of the files the worker checked
    std::string problem;
    std::string note;
    std::set<std::string> folders; // checked (or being checked) in this process
};

BackgroundCheck& background() {
    static BackgroundCheck check;
    return check;
}

void joinWorker(BackgroundCheck& c) {
    if (c.worker.joinable())
        c.worker.join();
}

// Whether a due check of this folder may be put off: checks are deferred,
// and the folder was checked in this process already or the slot is free.
bool mayDefer(const fs::path& dataFolder) {
    BackgroundCheck& c = background();
    std::lock_guard lock(c.mutex);
    return c.deferring &&
           (c.folders.count(dataFolder.string()) || !(c.due || c.running || c.done));
}

// Takes the due check of the folder, unless it was checked in this process.
// Only the game's thread fills the slot, so it is still free after mayDefer.
void deferCheck(const fs::path& packagedFolder, const fs::path& dataFolder, int appVersion) {
    BackgroundCheck& c = background();
    std::lock_guard lock(c.mutex);
    if (!c.folders.insert(dataFolder.string()).second)
        return;
    c.due = true;
    c.packagedFolder = packagedFolder;
    c.dataFolder = dataFolder;
    c.appVersion = appVersion;
}

// The install step of the game: the catalogue check is put off when a frame
// loop runs it (deferCatalogueChecks).
InstallResult installForTheGame() {
    const fs::path packaged = paths::packaged();
    const fs::path data = paths::data();
    const int version = applicationVersion();
    InstallResult r = installPackagedDatabases(
        packaged, data, Preferences::global(), version,
        mayDefer(data) ? CatalogueCheck::Deferred : CatalogueCheck::Now);
    if (r.catalogueCheckDue)
        deferCheck(packaged, data, version);
    return r;
}

} // namespace

void deferCatalogueChecks(bool on) {
    BackgroundCheck& c = background();
    std::lock_guard lock(c.mutex);
    c.deferring = on;
}

bool catalogueCheckPending() {
    BackgroundCheck& c = background();
    std::lock_guard lock(c.mutex);
    return c.due || c.running || c.done;
}

bool runDueCatalogueCheck() {
    BackgroundCheck& c = background();
    std::unique_lock lock(c.mutex);
    if (c.due) {
        c.due = false;
        c.running = true;
        c.before = catalogueQuickStamp(c.dataFolder);
        joinWorker(c);
        c.worker = std::thread([&c, folder = c.dataFolder] {
            std::string note;
            std::string problem = installedCatalogueProblem(folder, note);
            std::lock_guard done(c.mutex);
            c.problem = std::move(problem);
            c.note = std::move(note);
            c.running = false;
            c.done = true;
        });
        return true;
    }
    if (!c.done)
        return c.running;
    const fs::path folder = c.dataFolder;
    std::error_code ec;
    if (!c.problem.empty() && fs::exists(catalogueStaging(folder), ec))
        return true; // a download is staging its files: repaired once it is through
    c.done = false;
    joinWorker(c);
    const std::string problem = c.problem;
    const std::string note = c.note;
    const bool same = c.before == catalogueQuickStamp(folder);
    const fs::path packaged = c.packagedFolder;
    const int version = c.appVersion;
    lock.unlock();
    // Files replaced meanwhile (a download) were checked by what put them
    // there: the answer is about files that are gone.
    if (!same)
        return false;
    if (problem.empty()) {
        if (!note.empty() &&
            !paths::writeFileAtomic(folder / kCheckedNote, note.data(), note.size()))
            log::warning("cannot note the checked catalogue in " + folder.string());
        return false;
    }
    InstallResult r;
    r.repaired.push_back(problem);
    installPackagedCatalogue(packaged, folder, Preferences::global(), version, problem, r);
    return false;
}

void stopCatalogueCheck() {
    BackgroundCheck& c = background();
    std::thread worker;
    {
        std::lock_guard lock(c.mutex);
        worker = std::move(c.worker);
    }
    if (worker.joinable())
        worker.join();
    std::lock_guard lock(c.mutex);
    // Not applied: the next start checks again.
    if (c.due || c.done)
        c.folders.erase(c.dataFolder.string());
    c.due = c.running = c.done = false;
}

Task databaseUpdateLocal(const InstallNotice& tell, InstallResult* result) {
    InstallResult r = installForTheGame();
    for (const std::string& message : installNotices(r))
        if (tell)
            tell(message);
    if (result) {
        *result = std::move(r);
    }
    co_await nextFrame();
}

void ensureDatabasesInstalled(const InstallNotice& tell) {
    static std::set<std::string> done;
    std::string folder = paths::data().string();
    if (!done.insert(folder).second)
        return;
    for (const std::string& message : installNotices(installForTheGame()))
        if (tell)
            tell(message);
}

std::string clubBlockedAtStart(const fs::path& dataFolder) {
    const fs::path saved = dataFolder / savedDb;
    ClubFileCheck check = recoverClubFile(saved);
    if (check.state != ClubFileCheck::State::InUse && check.state != ClubFileCheck::State::Inaccessible)
        return {};
    log::error("saved20.db: " + check.problem + "; the club is left as it is and the game stops");
    return blockedClubMessage(check, saved);
}

} // namespace tavrin::data
