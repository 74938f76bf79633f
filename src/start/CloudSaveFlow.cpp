// The cloud save and restore of the club; see CloudSaveFlow.h.
#include "start/CloudSaveFlow.h"

#include "data/CheckedFiles.h"
#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "data/Sqlite.h"
#include "data/coinManager.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/layout/Engine.h"
#include "platform/services/Alerts.h"
#include "platform/services/GameServices.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Controls.h"
#include "shell/QuestionPanel.h"
#include "shell/Toast.h"
#include "shell/panelController.h"
#include "start/CloudSave.h"

#include <ctime>
#include <stdexcept>
#include <fstream>
#include <iterator>

namespace tavrin::start {

namespace {

void alert(const std::string& message) {
    Alerts::global().show("Alert", message);
}

// A moment of the system clock as stored local text.
std::string localMoment(std::int64_t ms) {
    // Division drops the milliseconds, so 1999 gives second 1. The text has the same shape as the
    // ledger's stored moments, so restore() can pass either to formatStoredDateTime.
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

// Works by writing the copy to disk, because both the file check and the connection take a path.
// The coins and a given time are filled in before the check, so a caller must look at problem
// before using them.
CloudCopy describeCloudCopy(const CloudSaveData& copy, std::int64_t writtenAtMs,
                            const std::filesystem::path& scratchFolder) {
    CloudCopy out;
    out.coins = copy.coins;
    if (writtenAtMs > 0)
        out.savedAt = localMoment(writtenAtMs);
    const std::filesystem::path scratch = scratchFolder / "saved20.db.cloud";
    {
        // The inner block closes the stream, so the bytes are flushed before the check opens the
        // file.
        std::ofstream file(scratch, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(copy.database.data()),
                   static_cast<std::streamsize>(copy.database.size()));
    }
    out.problem = data::checkDatabaseFile(scratch, data::savedDb);
    try {
        // Joins the path of a failed open: the reason is logged, the reading is skipped and the
        // scratch file is still removed below.
        if (!out.problem.empty())
            throw std::runtime_error(out.problem);
        // Declared inside the try so that it is closed before the scratch file is removed.
        data::Connection club(scratch);
        // A copy of an earlier version has no club table: the blob's field
        // is its balance (as the restore takes it).
        try {
            // A failure here is swallowed on its own, so the blob's balance stands and the search
            // for a date still runs.
            if (data::clubStarted(club))
                out.coins = data::clubBalance(club);
        } catch (const std::exception&) {
        }
        // Reached without a date when the services gave no time. An empty or unreadable ledger
        // leaves it empty, and restore() then asks with the undated text.
        if (out.savedAt.empty()) {
            try {
                const auto newest = data::recentMovements(club, 1);
                if (!newest.empty())
                    out.savedAt = newest.front().at;
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception& e) {
        log::warning(std::string("cloud copy: cannot look into it: ") + e.what());
    }
    // The error_code form does not throw, so a scratch file that cannot be removed does not cost
    // the caller the answer.
    std::error_code ec;
    std::filesystem::remove(scratch, ec);
    return out;
}

CloudSaveFlow::CloudSaveFlow(ViewHandle owner, ViewHandle panels, ViewHandle settingsPanel,
                             ViewHandle restoreButton)
    : owner_(std::move(owner)), panels_(std::move(panels)), settingsPanel_(std::move(settingsPanel)),
      restoreButton_(std::move(restoreButton)) {}

// The sign-in's answer is ignored, so signing in does not go on to save: the player has to ask for
// the save again.
void CloudSaveFlow::save() {
    if (!GameServices::global().signedIn()) {
        GameServices::global().signIn([](bool, const std::string&) {});
        return;
    }
    write();
}

// Runs in two answered steps, opening the saved game and then writing to it. The club file is read
// and encoded before the first, so what is stored is the club as it was at the call.
void CloudSaveFlow::write() {
    CloudSaveData data;
    // Older game versions restore the balance from this field.
    data.coins = data::coinManager().balance();
    {
        std::ifstream in(paths::data() / data::savedDb, std::ios::binary);
        // A file that cannot be opened reads as no bytes, so a missing and an empty club file both
        // end in the alert below and never overwrite the cloud copy.
        data.database.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (data.database.empty()) {
        alert("Couldn't write saved game data because it's failed to open with error: no saved data");
        return;
    }
    auto blob = encodeCloudSave(data);
    // The callbacks hold a plain pointer to this flow, which does not keep it alive. The owner's
    // handle travels by value and is tested before any member is touched.
    ViewHandle owner = owner_;
    GameServices::global().openSavedGame(
        kSaveName, [this, owner, blob](bool ok, const std::string& error, const SavedGame& game) {
            if (!owner.get())
                return;
            if (!ok) {
                alert("Couldn't write saved game data because it's failed to open with error: " + error);
                return;
            }
            if (View* p = settingsPanel_.get())
                if (auto* pc = p->component<panelController>())
                    pc->closePanel();
            // This callback captures nothing of the flow, so it needs no owner test and reports
            // the result even after the scene is gone.
            GameServices::global().writeSavedGame(game, blob, [](bool written, const std::string& e) {
                if (written)
                    alert(Texts::global().get("cloud saved"));
                else
                    alert("Save game data failed with error: " + e);
            });
        });
}

void CloudSaveFlow::enableRestore(bool on) {
    if (View* b = restoreButton_.get())
        if (auto* button = b->component<Button>())
            button->setInteractable(on);
}

// Three steps follow one another: open, read, ask. The button goes off once the open succeeds, so
// every later way out that stays in this scene has to switch it on again: a failed read, an
// unusable copy, the refusal and a failed replacement.
void CloudSaveFlow::restore() {
    ViewHandle owner = owner_;
    GameServices::global().openSavedGame(kSaveName, [this, owner](bool ok, const std::string& error,
                                                                  const SavedGame& game) {
        if (!owner.get())
            return;
        if (!ok) {
            alert("Couldn't read saved game data because it's failed to open with error: " + error);
            return;
        }
        enableRestore(false);
        // Copied out because the read's answer arrives later, when the reference to game may no
        // longer hold.
        const std::int64_t writtenAt = game.writtenAtMs;
        GameServices::global().readSavedGame(game, [this, owner, writtenAt](bool read, const std::string& e,
                                                                            const std::optional<Blob>& data) {
            if (!owner.get())
                return;
            if (!read) {
                enableRestore(true);
                alert("Saved game reading failed with error: " + e);
                return;
            }
            // No data and data that does not decode both become an empty copy, and share one
            // message with a missing panel parent.
            std::optional<CloudSaveData> copy = data ? decodeCloudSave(*data) : std::nullopt;
            View* panels = panels_.get();
            if (!copy || !panels) {
                enableRestore(true);
                alert(Texts::global().get("cloud restore empty"));
                return;
            }
            // Nothing is replaced before the player has seen what comes in.
            const CloudCopy what = describeCloudCopy(*copy, writtenAt, paths::data());
            if (!what.problem.empty()) {
                enableRestore(true);
                log::error("cloud restore refused: " + what.problem);
                alert(Texts::global().get("cloud restore empty"));
                return;
            }
            const Texts& t = Texts::global();
            const std::string coins = formatGrouped(what.coins);
            const std::string message =
                what.savedAt.empty()
                    ? t.format("cloud restore confirm undated", coins)
                    : t.format("cloud restore confirm", formatStoredDateTime(what.savedAt), coins);
            // The go answer takes over the decoded copy itself, so the club installed is the one
            // described in the question, with no second read of the cloud. The move comes last,
            // after the description was made from it.
            shell::askQuestion(
                *panels, {t.get("cloud restore title"), message, t.get("keep my club"), t.get("restore")},
                [this, owner, copy = std::move(*copy)] {
                    if (owner.get())
                        replaceClub(copy);
                },
                [this, owner] {
                    if (owner.get())
                        enableRestore(true);
                });
        });
    });
}

// The order matters: the file is replaced first, then brought up to date in place, and the scene
// is loaded last so that it starts from the finished club.
void CloudSaveFlow::replaceClub(const CloudSaveData& copy) {
    const std::string problem = data::replaceDatabaseFile(paths::data() / data::savedDb, data::savedDb,
                                                          copy.database, {.keepBackup = true});
    // The target is untouched here, so the scene stays as it is and the player can try again.
    if (!problem.empty()) {
        enableRestore(true);
        log::error("cloud restore refused: " + problem);
        alert(Texts::global().get("cloud restore empty"));
        return;
    }
    // A save of an earlier version has no club table: its balance is the
    // blob's field. A newer one carries its own.
    try {
        // The connection lives in the try block and is closed before the scene loads.
        data::Connection saved(paths::data() / data::savedDb);
        data::upgradeClubFile(saved, copy.coins, true);
    } catch (const std::exception& failure) {
        log::error(std::string("cloud restore: cannot bring the club up to date: ") + failure.what());
    }
    shell::toast("Club restored from the cloud save");
    if (Engine* engine = Engine::currentOrNull())
        engine->scenes().load("StartScene");
}

// The callback captures the two handles and not the flow, so it depends on nothing but the views
// they name.
void CloudSaveFlow::offerRestore(ViewHandle saveLoadPanel) {
    ViewHandle owner = owner_;
    GameServices::global().fetchSavedGames(
        [owner, saveLoadPanel](bool ok, const std::string& error, const std::vector<std::string>& names) {
            if (!owner.get())
                return;
            if (!ok) {
                alert("Fetching saved games data failed with error: " + error);
                return;
            }
            // Offered only when there is something to restore.
            for (const auto& n : names)
                if (n == kSaveName)
                    if (View* p = saveLoadPanel.get()) {
                        // A panel without a panelController is simply made active.
                        if (auto* pc = p->component<panelController>())
                            pc->showPanel();
                        else
                            p->setActive(true);
                    }
        });
}

} // namespace tavrin::start
