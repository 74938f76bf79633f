// Installing the packaged databases into the data folder. The desktop build
// behaves as a device: the packaged folder is read-only build output, so the
// player's club lives in the per-user data folder and the packaged copies are
// copied there. Catalogue files ("players20.db", then "info20.db") are copied
// when missing or when the stored catalogue version ("lastDbUpdate") is below
// the application version; "saved20.db" only when missing or when it holds
// no tables at all (the empty file a read of a missing club leaves). A copy goes to a
// temporary file that is renamed over the target, so a failed read or write
// never leaves a truncated file in place of a good one. Then the club is
// brought up to date (carryOverClub).
#pragma once

#include "platform/services/Preferences.h"
#include "platform/task/TaskScheduler.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::data {

// The application version the build sets (TAVRIN_APP_VERSION).
int applicationVersion();

// "lastDbUpdate" read as an integer; 0 when unset or not a number.
int storedCatalogueVersion(const Preferences& prefs);

struct InstallResult {
    std::vector<std::string> copied; // file names, in copy order
    std::vector<std::string> failed; // file names whose copy failed (logged)
    bool versionStored = false;      // "lastDbUpdate" was raised to the app version
    bool clubUpgraded = false;       // an earlier version's balance was carried over
};

// The club of an earlier version kept its balance in the "coins" preference
// and its first-start mark in "firstStartGame". When either key is there,
// both are carried into saved20.db (upgradeClubFile: taken only when the club
// has no row yet) and the keys are deleted after the commit. Also creates the
// club tables in a file of an earlier version. True when something was
// carried over; a failure is logged and leaves the keys for the next start.
bool carryOverClub(const std::filesystem::path& savedFile, Preferences& prefs);

// The install step as a plain function. "lastDbUpdate" is raised to the
// application version only when it was lower and every catalogue copy that
// was due succeeded, so a failed copy is retried at the next start instead of
// being recorded as installed.
InstallResult installPackagedDatabases(const std::filesystem::path& packagedFolder,
                                       const std::filesystem::path& dataFolder, Preferences& prefs,
                                       int appVersion);

// The install step as a task for the start scene: installs from
// tavrin::paths::packaged() into tavrin::paths::data() with the global
// preferences and the build's version, waits one frame and finishes. `result`
// (optional) receives the outcome.
Task databaseUpdateLocal(InstallResult* result = nullptr);

} // namespace tavrin::data
