// The install step; see DatabaseInstall.h.
#include "data/DatabaseInstall.h"

#include "data/ClubLedger.h"
#include "data/PreferenceKeys.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"

#include <charconv>

namespace tavrin::data {

namespace fs = std::filesystem;

int applicationVersion() {
    return TAVRIN_APP_VERSION;
}

int storedCatalogueVersion(const Preferences& prefs) {
    std::string text = prefs::lastDbUpdate.get(prefs);
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return v;
}

namespace {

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
    return true;
}

// A file with no tables at all: what opening a missing file creates (a
// screen that read the club before the first install). It holds nothing to
// keep, so the packaged club replaces it.
bool holdsNoTables(const fs::path& file) {
    try {
        Connection db(file);
        Statement s(db, "SELECT COUNT(*) FROM sqlite_master");
        return s.step() && s.columnInt(0) == 0;
    } catch (const std::exception&) {
        return false; // unreadable: never replaced on a guess
    }
}

} // namespace

bool carryOverClub(const fs::path& savedFile, Preferences& prefs) {
    const bool legacy = prefs.hasKey(prefs::coins.name) || prefs.hasKey(prefs::firstStartGame.name);
    bool carried = false;
    try {
        Connection saved(savedFile);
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
    return carried;
}

InstallResult installPackagedDatabases(const fs::path& packagedFolder, const fs::path& dataFolder,
                                       Preferences& prefs, int appVersion) {
    InstallResult result;
    const int stored = storedCatalogueVersion(prefs);
    const bool outdated = stored < appVersion;
    std::error_code ec;
    fs::create_directories(dataFolder, ec);

    bool catalogueOk = true;
    for (std::string_view file : {playersDb, infoDb}) {
        fs::path target = dataFolder / file;
        if (outdated || !fs::exists(target)) {
            if (copyPackaged(packagedFolder / file, target)) {
                result.copied.emplace_back(file);
            } else {
                result.failed.emplace_back(file);
                catalogueOk = false;
            }
        }
    }
    fs::path saved = dataFolder / savedDb;
    if (!fs::exists(saved) || holdsNoTables(saved)) {
        if (copyPackaged(packagedFolder / savedDb, saved)) {
            result.copied.emplace_back(savedDb);
        } else {
            result.failed.emplace_back(savedDb);
        }
    }
    if (fs::exists(saved))
        result.clubUpgraded = carryOverClub(saved, prefs);
    if (outdated && catalogueOk) {
        prefs::lastDbUpdate.set(prefs, std::to_string(appVersion));
        result.versionStored = true;
    }
    return result;
}

Task databaseUpdateLocal(InstallResult* result) {
    InstallResult r = installPackagedDatabases(paths::packaged(), paths::data(),
                                               Preferences::global(), applicationVersion());
    if (result) {
        *result = std::move(r);
    }
    co_await nextFrame();
}

} // namespace tavrin::data
