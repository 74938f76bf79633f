// Installing the packaged databases into the data folder. The desktop build
// behaves as a device: the packaged folder is read-only build output, so the
// player's club lives in the per-user data folder and the packaged copies are
// copied there.
//
// The catalogue ("players20.db" and "info20.db") is one unit: both files of a
// version are checked together (CheckedFiles.h: structure and content rules)
// and installed together or not at all. They are put in the staging folder
// "catalogue-new" of the data folder, checked there and flushed to disk,
// then a "ready" note with their version is written and they are renamed
// into place. A start that
// finds a ready staging folder (the game stopped between the renames)
// finishes the renames; one without the note is an unfinished download and is
// removed. So the data folder never keeps catalogue files of two versions, and
// "lastDbUpdate" always names the version of the files installed.
//
// The packaged catalogue is installed when the installed one is missing,
// older than the application, or fails its checks (a damaged file is repaired
// from the package). "saved20.db" is copied when missing or when it holds no
// club (an empty file or one without any rows, as an early query once left
// behind). Before any check the club file is opened read-write, so a journal
// left by a kill is rolled back (ClubRecovery.h); a file another program
// holds, or one that cannot be opened, is left alone and the game stops. A
// club file that is still unreadable is never deleted: it is kept whole
// under a dated name, everything readable of it is carried into the new
// club and the player is told what was kept. Then the club is brought up to
// date (carryOverClub).
#pragma once

#include "data/ClubRecovery.h"
#include "platform/services/Preferences.h"
#include "platform/task/TaskScheduler.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::data {

// Catalogue versions are small integers; a version file or a stored value
// beyond this is refused as damaged or hostile (it would block every later
// update and reinstall).
inline constexpr int kMaxCatalogueVersion = 999999;

// The application version the build sets (TAVRIN_APP_VERSION).
int applicationVersion();

// "lastDbUpdate" read as an integer; 0 when unset, not a number or outside
// 0..kMaxCatalogueVersion (so the packaged catalogue is installed again).
int storedCatalogueVersion(const Preferences& prefs);

struct InstallResult {
    std::vector<std::string> copied;   // file names, in copy order
    std::vector<std::string> failed;   // file names whose install failed (logged)
    std::vector<std::string> repaired; // why an installed file was replaced
    bool versionStored = false;        // "lastDbUpdate" was set to the app version
    // Where a saved20.db that could not be read was moved; empty when none.
    std::filesystem::path damagedClub;
    bool clubUpgraded = false; // an earlier version's balance was carried over
    // The installed catalogue was left for a check after the first frame
    // (CatalogueCheck::Deferred).
    bool catalogueCheckDue = false;
    // What a salvage of an unreadable club kept (damagedClub is where the
    // unreadable file went).
    std::optional<SalvageResult> salvage;
    // Set when the club file is held by another program or cannot be opened:
    // what the player is told. Nothing of the club was touched, and the game
    // stops instead of playing on a club it cannot read.
    std::string clubBlocked;
};

// When the install step checks a catalogue that is in place and of the
// application's version. Now: before it returns (a failing one is repaired
// from the package). Deferred: not at all; `catalogueCheckDue` says a check
// is owed. A missing or older catalogue is installed at once either way.
enum class CatalogueCheck { Now, Deferred };

// The club of an earlier version kept its balance in the "coins" preference
// and its first-start mark in "firstStartGame". When either key is there,
// both are carried into saved20.db (upgradeClubFile: taken only when the club
// has no row yet) and the keys are deleted after the commit. Also creates the
// club tables in a file of an earlier version. True when something was
// carried over; a failure is logged and leaves the keys for the next start.
bool carryOverClub(const std::filesystem::path& savedFile, Preferences& prefs);

// The install step as a plain function. "lastDbUpdate" is set to the
// application version only when the packaged catalogue was installed, so a
// failed copy is retried at the next start instead of being recorded.
InstallResult installPackagedDatabases(const std::filesystem::path& packagedFolder,
                                       const std::filesystem::path& dataFolder, Preferences& prefs,
                                       int appVersion, CatalogueCheck check = CatalogueCheck::Now);

// The staging folder of a data folder; a download writes its files there.
std::filesystem::path catalogueStaging(const std::filesystem::path& dataFolder);

// Checks the pair of files in the staging folder and installs them as
// catalogue `version`. Empty on success; else the reason, and the staging
// folder is removed while the installed files and "lastDbUpdate" stay as
// they were.
std::string installStagedCatalogue(const std::filesystem::path& dataFolder, Preferences& prefs,
                                   int version);

// Notes in the data folder ("catalogue-checked") that its catalogue files, as
// they are now, passed the content rules, so later starts check only their
// structure until a file changes. The install step notes what it installs; a
// test fixture that writes a catalogue in place vouches for its own.
void markCatalogueChecked(const std::filesystem::path& dataFolder);

// What the player is told when their club file was moved aside.
std::string damagedClubMessage(const std::filesystem::path& movedTo);

// ---- the catalogue check after the first frame ----
// Checking a catalogue whose files changed since their last pass (the content
// rules over every card and pack) costs more than drawing the first frame.
// With deferCatalogueChecks(true) the game's install step (databaseUpdateLocal,
// ensureDatabasesInstalled) leaves that check for its frame loop: once the
// first frame is on screen, runDueCatalogueCheck starts it on a worker thread
// that only reads the files, and applies its answer on the game's thread: a
// pass is noted, a failure repaired from the package as the install step
// does (after a catalogue download that is staging its files, if one is). An
// answer about files replaced meanwhile is dropped. One check per data folder
// and process.

// Off by default: without a frame loop the install step checks at once.
void deferCatalogueChecks(bool on);
// Game thread, once a frame after the first: starts a due check, applies a
// finished one. True while a check is due or running.
bool runDueCatalogueCheck();
// True while a check is due, running or waiting to be applied.
bool catalogueCheckPending();
// Waits for a running check and drops its answer (the next start checks
// again); for the end of the frame loop, before the process tears down.
void stopCatalogueCheck();

// What an install step's outcome has to tell the player, in order: a club
// another program holds or that cannot be opened, a club that was salvaged
// or started anew. Empty when there is nothing to tell.
std::vector<std::string> installNotices(const InstallResult& result);

// Shows one notice of the install step to the player; the data layer shows
// nothing itself, the shell passes its alert.
using InstallNotice = std::function<void(const std::string& message)>;

// The install step as a task for the start scene: installs from
// tavrin::paths::packaged() into tavrin::paths::data() with the global
// preferences and the build's version, hands each notice to `tell` (before
// the frame it waits), waits one frame and finishes. `result` (optional)
// receives the outcome.
Task databaseUpdateLocal(const InstallNotice& tell, InstallResult* result = nullptr);

// The install step for the current data folder, run at most once per process
// and folder: the game calls it before its first scene loads, so whichever
// scene opens first finds its databases in place. Its notices go to `tell`.
void ensureDatabasesInstalled(const InstallNotice& tell);

// The first thing the game does with its club, under the folder's lock and
// before any screen: the club file is opened read-write and read once (which
// rolls back a journal a kill left). Empty when the game may go on; else
// what the player is told when another program holds the file or it cannot
// be opened, and the game stops with the club untouched.
std::string clubBlockedAtStart(const std::filesystem::path& dataFolder);

} // namespace tavrin::data
