// The install step; see DatabaseInstall.h.
#include "data/DatabaseInstall.h"

#include "data/CheckedFiles.h"
#include "data/ClubLedger.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/services/Alerts.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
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

// Identifies the state of a file: a rewritten or replaced file gets a new
// stamp, so a catalogue that passed its content check is not checked again
// until it changes.
std::string fileStamp(const fs::path& file) {
    // A stamp is inode, size and modification time, such as "812:4096:1700000000.5". The
    // nanoseconds are not padded, which is fine because stamps are only compared for equality. The
    // inode tells apart a file renamed into place even when its size and time match the old one.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// Both stamps are joined, so a change to either file makes the stored note differ and brings back
// the full check of the pair.
std::string catalogueStamp(const fs::path& dataFolder) {
    return fileStamp(dataFolder / playersDb) + "|" + fileStamp(dataFolder / infoDb);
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

// Empty when the installed catalogue is in place and sound. The content rules
// run again only when a file changed since they last passed (and a pass is noted).
std::string installedCatalogueProblem(const fs::path& dataFolder) {
    // Existence is tested first, so the stamp compared below is made from two real files rather
    // than from empty parts.
    for (std::string_view file : {playersDb, infoDb}) {
        std::error_code ec;
        if (!fs::exists(dataFolder / file, ec))
            return std::string(file) + " is missing";
    }
    std::string checked;
    // A matching note takes the short path, which checks each file on its own. A missing or
    // outdated note leads to checkCatalogueFolder for the pair, and a pass there writes a fresh
    // note for the next start.
    if (paths::readFile(dataFolder / kCheckedNote, checked) && checked == catalogueStamp(dataFolder)) {
        for (std::string_view file : {playersDb, infoDb}) {
            std::string problem = checkDatabaseFile(dataFolder / file, file);
            if (!problem.empty())
                return std::string(file) + ": " + problem;
        }
        return {};
    }
    std::string problem = checkCatalogueFolder(dataFolder);
    if (problem.empty())
        markCatalogueChecked(dataFolder);
    return problem;
}

// ---- the club file ----

enum class ClubState { NoClub, Unreadable, OlderLayout };

// Runs a query that returns rows; false when it fails.
bool hasRows(sqlite3* db, const std::string& sql, bool& rows) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    // One step is enough: SQLITE_ROW means there is a row and SQLITE_DONE means the table is
    // empty, and both count as success. Another result, such as a corrupt page, makes the function
    // return false and leaves the judgement to the caller.
    int rc = sqlite3_step(st);
    rows = rc == SQLITE_ROW;
    sqlite3_finalize(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// How a saved20.db that failed its check stands. NoClub: empty, or a
// database without a single row (what a query on a missing file created);
// Unreadable: not a database or damaged; OlderLayout: readable rows in a
// layout that lacks tables or columns (left to the schema migration).
ClubState clubState(const fs::path& file) {
    // Works from the cheapest test to the dearest: size, header, table list, integrity, then one
    // row from each table. The answer decides whether installClub may overwrite the file, so a
    // failed read must end as Unreadable and not as NoClub.
    std::error_code ec;
    if (fs::file_size(file, ec) == 0 && !ec)
        return ClubState::NoClub;
    {
        std::ifstream in(file, std::ios::binary);
        // The SQLite header is 15 characters and a zero byte, so comparing 16 bytes includes the
        // literal's own terminator. A non-empty file shorter than 16 bytes fails the read and
        // counts as Unreadable.
        char header[16] = {};
        if (!in || !in.read(header, sizeof header) ||
            std::memcmp(header, "SQLite format 3", 16) != 0)
            return ClubState::Unreadable;
    }
    sqlite3* db = nullptr;
    // Opened read-only so that the probe does not alter the file it is judging.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed;
        // closing a null handle does nothing.
        sqlite3_close(db);
        return ClubState::Unreadable;
    }
    std::vector<std::string> tables;
    bool ok = true;
    {
        sqlite3_stmt* st = nullptr;
        // SQLite's own tables, such as sqlite_sequence, are left out because a row in one of them
        // does not mean that there is a club.
        ok = sqlite3_prepare_v2(db,
                                "SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                                "LIKE 'sqlite_%'",
                                -1, &st, nullptr) == SQLITE_OK;
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The loop also ends on an error, so only SQLITE_DONE proves that the list of tables is
        // complete.
        ok = ok && rc == SQLITE_DONE;
        sqlite3_finalize(st);
    }
    bool integrity = false;
    if (ok) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            // integrity_check gives the single row "ok" for a sound file and descriptions of
            // problems otherwise, so the first row settles it.
            const unsigned char* t = sqlite3_column_text(st, 0);
            integrity = t && std::strcmp(reinterpret_cast<const char*>(t), "ok") == 0;
        }
        sqlite3_finalize(st);
    }
    bool anyRows = false;
    // The loop goes on after the first row is found, so that each table is tried and one that
    // cannot be read still turns the result to Unreadable.
    for (const auto& t : tables) {
        bool rows = false;
        if (!hasRows(db, "SELECT 1 FROM " + quoteIdentifier(t) + " LIMIT 1", rows)) {
            ok = false;
            break;
        }
        anyRows = anyRows || rows;
    }
    sqlite3_close(db);
    // Damage outweighs rows: a file with readable rows in one table and a failing integrity check
    // is moved aside, not kept in use.
    if (!ok || !integrity)
        return ClubState::Unreadable;
    return anyRows ? ClubState::OlderLayout : ClubState::NoClub;
}

// "saved20.db.damaged-20261224-043512", numbered when taken.
fs::path asideName(const fs::path& file) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    fs::path base = file;
    base += std::string(".damaged-") + stamp;
    fs::path name = base;
    std::error_code ec;
    // The first name has no number and later ones get "-2", "-3" and so on. Each round starts
    // again from `base`, otherwise the third try would end in "-2-3".
    for (int n = 2; fs::exists(name, ec); ++n) {
        name = base;
        name += "-" + std::to_string(n);
    }
    return name;
}

// A sound club or one in an older layout returns early and is left alone. A missing file, one
// without a club and one moved aside go on to the copy at the end. The outcome is recorded in
// `result`, not returned.
void installClub(const fs::path& packagedFolder, const fs::path& dataFolder, InstallResult& result) {
    const fs::path saved = dataFolder / savedDb;
    const fs::path packaged = packagedFolder / savedDb;
    std::error_code ec;
    const bool present = fs::exists(saved, ec);
    if (present) {
        std::string problem = checkDatabaseFile(saved, savedDb);
        if (problem.empty())
            return;
        switch (clubState(saved)) {
        case ClubState::OlderLayout:
            log::warning("saved20.db: " + problem + "; the club is kept as it is");
            return;
        // Overwritten without a copy being kept, which is acceptable only because clubState found
        // no row in any of its tables.
        case ClubState::NoClub:
            log::line("saved20.db holds no club (" + problem + "); installing the packaged one");
            result.repaired.push_back(std::string(savedDb) + ": " + problem);
            break;
        case ClubState::Unreadable: {
            fs::path aside = asideName(saved);
            fs::rename(saved, aside, ec);
            // Runs before `ec` is looked at, so pooled connections to this path are dropped
            // whether or not the rename worked.
            ConnectionPool::closeFile(saved);
            if (ec) {
                // Never replaced while it cannot be kept.
                log::error("saved20.db cannot be read (" + problem + ") nor moved aside: " +
                           ec.message());
                result.failed.emplace_back(savedDb);
                return;
            }
            // A rollback journal belongs to its file.
            for (const char* suffix : {"-journal", "-wal"}) {
                // SQLite finds a journal by the name of its database, so the suffix goes after the
                // new name: "saved20.db-wal" becomes "saved20.db.damaged-20261224-043512-wal".
                // Left behind, it would sit beside the new club and could be taken for its
                // journal.
                fs::path j = saved;
                j += suffix;
                if (fs::exists(j, ec)) {
                    fs::path ja = aside;
                    ja += suffix;
                    fs::rename(j, ja, ec);
                }
            }
            log::error("saved20.db cannot be read (" + problem + "); moved to " +
                       aside.filename().string() + " and a new club started");
            // A non-empty path here is what makes tellPlayer show the message.
            result.damagedClub = aside;
            result.repaired.push_back(std::string(savedDb) + ": " + problem);
            break;
        }
        }
    }
    // The packaged file is checked before the copy, so a bad package does not replace what is
    // there, even a file without a club.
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

InstallResult installPackagedDatabases(const fs::path& packagedFolder, const fs::path& dataFolder,
                                       Preferences& prefs, int appVersion) {
    InstallResult result;
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    // Comes before the version is read, because finishing a leftover install changes
    // "lastDbUpdate" and can make the packaged copy unnecessary.
    finishLeftoverStaging(dataFolder, prefs);

    std::string why;
    // With application version 21, a stored 20 is replaced without further checks and is not
    // listed as a repair. A stored 25 from a download stays as long as it passes its checks.
    if (storedCatalogueVersion(prefs) < appVersion) {
        why = "older than the application";
    } else {
        why = installedCatalogueProblem(dataFolder);
        if (!why.empty())
            result.repaired.push_back(why);
    }
    if (!why.empty()) {
        const fs::path staging = catalogueStaging(dataFolder);
        // Starts from an empty folder so that no file or ready note of another version can mix
        // with the packaged pair.
        fs::remove_all(staging, ec);
        fs::create_directories(staging, ec);
        bool read = true;
        for (std::string_view file : {playersDb, infoDb})
            read = read && copyPackaged(packagedFolder / file, staging / file);
        // The packaged files take the same checked route as a download. They are recorded under
        // the application's version, so repairing a damaged catalogue 25 with application 21 sets
        // the stored version back to 21.
        std::string problem = read ? installStagedCatalogue(dataFolder, prefs, appVersion)
                                   : std::string("cannot copy the packaged files");
        if (problem.empty()) {
            // installClub has not run yet, so an entry here can only come from the catalogue
            // check; a plain version update logs no warning.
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
    // Runs whatever became of the catalogue, since the club file does not depend on it.
    installClub(packagedFolder, dataFolder, result);
    // The file can still be missing when the packaged club was refused or could not be copied, and
    // then there is nothing to bring up to date.
    if (fs::exists(dataFolder / savedDb, ec))
        result.clubUpgraded = carryOverClub(dataFolder / savedDb, prefs);
    return result;
}

std::string damagedClubMessage(const fs::path& movedTo) {
    return "Your club could not be read, so a new club was started. The damaged file was kept as " +
           movedTo.filename().string() + " in the game's data folder.";
}

namespace {

void tellPlayer(const InstallResult& r) {
    if (!r.damagedClub.empty())
        Alerts::global().show("Alert", damagedClubMessage(r.damagedClub));
}

} // namespace

Task databaseUpdateLocal(InstallResult* result) {
    InstallResult r = installPackagedDatabases(paths::packaged(), paths::data(),
                                               Preferences::global(), applicationVersion());
    // Has to come before the move below, which empties `r`. `result` is filled before the frame
    // wait, so it is not touched after the task resumes.
    tellPlayer(r);
    if (result) {
        *result = std::move(r);
    }
    co_await nextFrame();
}

void ensureDatabasesInstalled() {
    static std::set<std::string> done;
    std::string folder = paths::data().string();
    // The folder is entered before the install runs, so a failed install is not tried again in
    // this process but at the next start. Another data folder gets its own run.
    if (!done.insert(folder).second)
        return;
    tellPlayer(installPackagedDatabases(paths::packaged(), paths::data(), Preferences::global(),
                                        applicationVersion()));
}

} // namespace tavrin::data
