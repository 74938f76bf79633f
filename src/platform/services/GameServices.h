// Game services: the signed-in player, achievements unlocked by name, and
// saved games in the cloud, opened by name and read or written as a byte
// blob. Every completion is delivered by poll(), which the frame loop calls
// once a frame, so callbacks always run on the main thread between frames.
//
// DesktopGameServices keeps achievements in the data folder and saved games
// in a cloud folder shared by every installation that names it; when several
// installations wrote the same saved game, the newest write wins at open.
// MemoryGameServices is the headless form for tests, with switchable faults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

using Blob = std::vector<std::uint8_t>;

// A saved game after open: which version won the conflict resolution.
struct SavedGame {
    std::string name;
    bool exists = false;          // false: nothing saved under the name yet
    std::int64_t writtenAtMs = 0; // of the winning version
    std::string source;           // where the winning version lives (form-specific)
};

class GameServices {
public:
    using Done = std::function<void(bool ok, const std::string& error)>;
    using OpenDone = std::function<void(bool ok, const std::string& error, const SavedGame& game)>;
    // `data` is nullopt when the saved game holds nothing.
    using ReadDone = std::function<void(bool ok, const std::string& error,
                                        const std::optional<Blob>& data)>;
    using ListDone = std::function<void(bool ok, const std::string& error,
                                        const std::vector<std::string>& names)>;

    virtual ~GameServices() = default;

    virtual bool initialised() const = 0;
    virtual bool signedIn() const = 0;
    // The player's name on the game services; empty while signed out and
    // where there is none (a desktop without a configured "userName").
    virtual std::string userName() const = 0;
    virtual void signIn(Done done) = 0;

    // Unlocking twice is harmless. Ignored while signed out.
    virtual void unlockAchievement(std::string_view name) = 0;
    virtual bool achievementUnlocked(std::string_view name) const = 0;

    // Saved games. All fail with an error text while signed out.
    virtual void fetchSavedGames(ListDone done) = 0;
    // Resolves conflicts (the newest version wins) and reports the result.
    virtual void openSavedGame(std::string_view name, OpenDone done) = 0;
    virtual void readSavedGame(const SavedGame& game, ReadDone done) = 0;
    virtual void writeSavedGame(const SavedGame& game, const Blob& data, Done done) = 0;

    // Runs the completions that are due. Callbacks may start new operations;
    // those complete at a later poll.
    virtual void poll() = 0;
    // True while a completion waits for the next poll (the frame loop must
    // not rest then).
    virtual bool busy() const { return false; }

    static GameServices& global();
    static void install(std::shared_ptr<GameServices> services);
};

// Shared completion queue of both forms.
class GameServicesBase : public GameServices {
public:
    void poll() override;
    bool busy() const override { return !due_.empty(); }

protected:
    void later(std::function<void()> completion) { due_.push_back(std::move(completion)); }

private:
    std::vector<std::function<void()>> due_;
};

// Saved-game names become folder names: letters, digits, blank, '_', '-' and
// '.', 1 to 100 characters, and not "." or "..". Anything else is refused.
bool validSavedGameName(std::string_view name);

class DesktopGameServices : public GameServicesBase {
public:
    struct Config {
        std::string userName;             // empty: none (no account on a desktop)
        bool startSignedOut = false;      // --signed-out
        std::filesystem::path dataDir;    // achievements.json lives here
        std::filesystem::path cloudDir;   // the cloud folder
        std::string deviceId;             // empty: the host name
        std::function<std::int64_t()> nowMs; // wall clock; empty: system clock
    };

    // The usual set-up from the settings: "userName", "cloudFolder" (default
    // "cloud" inside the data folder, so each data folder has its own) and
    // "deviceId".
    static Config configFromSettings(bool startSignedOut);

    explicit DesktopGameServices(Config config);

    bool initialised() const override { return true; }
    bool signedIn() const override { return signedIn_; }
    std::string userName() const override { return signedIn_ ? userName_ : std::string(); }
    void signIn(Done done) override;
    void unlockAchievement(std::string_view name) override;
    bool achievementUnlocked(std::string_view name) const override;
    void fetchSavedGames(ListDone done) override;
    void openSavedGame(std::string_view name, OpenDone done) override;
    void readSavedGame(const SavedGame& game, ReadDone done) override;
    void writeSavedGame(const SavedGame& game, const Blob& data, Done done) override;

private:
    std::string cloudProblem() const;
    std::int64_t now() const;

    Config config_;
    std::string userName_;
    std::string device_;
    bool signedIn_ = false;
    std::set<std::string, std::less<>> achievements_;
};

// Headless form: everything in memory. Tests flip sign-in, plant saves and
// make the next operations fail.
class MemoryGameServices : public GameServicesBase {
public:
    explicit MemoryGameServices(std::string userName = "player", bool signedIn = true)
        : userName_(std::move(userName)), signedIn_(signedIn) {}

    bool initialised() const override { return true; }
    bool signedIn() const override { return signedIn_; }
    std::string userName() const override { return signedIn_ ? userName_ : std::string(); }
    void signIn(Done done) override;
    void unlockAchievement(std::string_view name) override;
    bool achievementUnlocked(std::string_view name) const override;
    void fetchSavedGames(ListDone done) override;
    void openSavedGame(std::string_view name, OpenDone done) override;
    void readSavedGame(const SavedGame& game, ReadDone done) override;
    void writeSavedGame(const SavedGame& game, const Blob& data, Done done) override;

    void setSignedIn(bool signedIn) { signedIn_ = signedIn; }
    void setSignInFails(bool fails) { signInFails_ = fails; }
    // While set, every saved-game operation fails with this text.
    void setFailure(std::string error) { failure_ = std::move(error); }
    std::map<std::string, Blob>& saves() { return saves_; }
    const std::set<std::string, std::less<>>& achievements() const { return achievements_; }

private:
    std::string userName_;
    bool signedIn_;
    bool signInFails_ = false;
    std::string failure_;
    std::map<std::string, Blob> saves_;
    std::set<std::string, std::less<>> achievements_;
};

} // namespace tavrin
