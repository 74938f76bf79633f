// Scenes by name. A scene is registered by name (every assets/scenes/*.xml
// is, and code may add scenes built in code); loading one is requested at any
// time and happens at the end of the frame: the previous scene's views are
// destroyed (their tasks and tweens end with them), the new file is built
// under a fresh scene root and laid out. Top-level views marked persistent
// move to the persistent root and live across scenes; a second persistent
// view of the same name (the next scene's copy of the sound player) is
// dropped, so one instance lives on.
#pragma once

#include "platform/view/View.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class SceneManager {
public:
    using Builder = std::function<void(View& root)>;

    explicit SceneManager(View& persistentRoot);
    ~SceneManager();

    // A scene whose layout is <packaged>/scenes/<name>.xml.
    void registerScene(const std::string& name);
    // A scene built by code (tests, tools).
    void registerScene(const std::string& name, Builder builder);
    // Registers every <name>.xml of a folder; returns how many.
    int registerFolder(const std::filesystem::path& folder);
    bool isRegistered(const std::string& name) const;
    // Sorted names.
    std::vector<std::string> names() const;

    // Asks for a scene at the end of the frame. A name that is not registered
    // logs an error and keeps the current scene (and any earlier request).
    // The last request of a frame wins.
    void load(const std::string& name);
    bool loadPending() const { return pending_.has_value(); }
    // Performs a pending request now; true when a scene was loaded.
    bool applyPending();
    // Loads at once, skipping the end-of-frame wait. A layout error is logged
    // as "ERROR:..." and kept in lastError(); the scene is left empty.
    bool loadNow(const std::string& name);

    // Moves a top-level view of the scene to the persistent root, as the
    // persistent attribute does, and returns the view that lives on: this
    // one, or the persistent view of the same name kept from earlier (this
    // one is then destroyed). Throws ViewError for a view below the top.
    View& keepAcrossScenes(View& view);

    const std::string& currentName() const { return current_; }
    // The current scene's root; a new one is made for every load.
    View& root() const { return *root_; }
    View& persistentRoot() const { return persistent_; }
    // The error of the last load ("" when it succeeded).
    const std::string& lastError() const { return lastError_; }
    // Runs after each load with the scene's name (the driver journals it).
    void onLoaded(std::function<void(const std::string&)> fn) { onLoaded_ = std::move(fn); }
    // Runs before each load builds the scene, with its name: work every
    // scene relies on (the game puts its databases in place there).
    void beforeLoad(std::function<void(const std::string&)> fn) { beforeLoad_ = std::move(fn); }

private:
    std::unique_ptr<View> root_;
    View& persistent_;
    std::map<std::string, Builder> scenes_;
    std::optional<std::string> pending_;
    std::string current_;
    std::string lastError_;
    std::function<void(const std::string&)> onLoaded_;
    std::function<void(const std::string&)> beforeLoad_;
};

} // namespace tavrin
