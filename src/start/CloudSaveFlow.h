// The start scene's cloud save and restore of the club, apart from the
// rest of the start scene: writing the club to the game services' saved
// game, offering a restore on a first start when there is a save, and the
// restore itself.
//
// A restore first reads the cloud copy and asks, naming when it was saved
// and its balance; only the go answer replaces the club file, and the file
// it replaces is kept beside it as "saved20.db.bak". A copy that cannot be
// read, or is not a club, changes nothing and says so. What the player is
// told never names the saved game's internal name.
#pragma once

#include "platform/view/View.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin::start {

struct CloudSaveData;

// What the restore question says about the copy: the moment it was saved
// (stored "YYYY-MM-DD HH:MM:SS" local text, empty when unknown) and its
// balance.
struct CloudCopy {
    std::string problem; // why the copy is no usable club file; empty when it is
    std::string savedAt;
    std::int64_t coins = 0;
};

// The moment and balance of a decoded copy: the game services' time of the
// save when they give one (`writtenAtMs`, 0 when not), else the newest
// ledger row of the copy's own club file; the balance from the copy's club
// file, or the blob's "coins" for a copy of an earlier version. The copy is
// read from a scratch file in `scratchFolder`, removed after; one that is
// no usable club file gets its `problem` and nothing more.
CloudCopy describeCloudCopy(const CloudSaveData& copy, std::int64_t writtenAtMs,
                            const std::filesystem::path& scratchFolder);

class CloudSaveFlow {
public:
    static constexpr const char* kSaveName = "qalvo20save";

    // `owner` is the start scene's view (answers arriving after it is gone
    // are dropped); `panels` the parent of its modal panels (the restore
    // question opens there); `settingsPanel` closes once a save is under
    // way; `restoreButton` is the panel's restore button, off while a read
    // runs.
    CloudSaveFlow(ViewHandle owner, ViewHandle panels, ViewHandle settingsPanel, ViewHandle restoreButton);

    // Signed in: writes the club; else starts the sign-in.
    void save();
    // Reads the copy, asks, and on the go answer replaces the club and
    // reloads the start scene.
    void restore();
    // The saved games are listed once; with a club save among them
    // `saveLoadPanel` is shown (a player who reinstalled can restore).
    void offerRestore(ViewHandle saveLoadPanel);

private:
    void write();
    void replaceClub(const CloudSaveData& copy);
    void enableRestore(bool on);

    ViewHandle owner_, panels_, settingsPanel_, restoreButton_;
};

} // namespace tavrin::start
