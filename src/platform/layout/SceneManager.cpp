// Scene registry and loading.
#include "platform/layout/SceneManager.h"

#include "platform/core/Journal.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/view/Assets.h"
#include "platform/view/EventSystem.h"
#include "platform/view/Layouts.h"

#include <algorithm>

namespace tavrin {

// Keeps a table of scene builders by name and swaps the current scene root for a freshly built
// one. load() only notes a name; applyPending() later hands it to loadNow(), which tears the old
// tree down, runs the builder on a new canvas root, lays it out and moves persistent views aside.
// The persistent root is held by reference and is left standing by a swap, while root_ is owned
// here, so a reference got from root() ends at the next load.
std::unique_ptr<View> makeCanvasRoot(std::string name);

SceneManager::SceneManager(View& persistentRoot) : root_(makeCanvasRoot("Scene")), persistent_(persistentRoot) {}

SceneManager::~SceneManager() {
    if (root_) View::destroyRoot(std::move(root_));
    View::flushDestroyed();
}

void SceneManager::registerScene(const std::string& name) {
    // The file is looked up when the scene is loaded, not here, so a name that gives no file key
    // shows up as a failed load.
    scenes_[name] = [name](View& root) {
        auto file = assets::fileOfKey("scenes/" + name, ".xml");
        if (!file) throw LayoutError("scene name '" + name + "' is not a plain name");
        layout::loadScene(*file, root);
    };
}

void SceneManager::registerScene(const std::string& name, Builder builder) { scenes_[name] = std::move(builder); }

int SceneManager::registerFolder(const std::filesystem::path& folder) {
    int count = 0;
    std::error_code ec;
    // With ec passed, a folder that can't be opened gives an empty walk and a count of 0 instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
        registerScene(entry.path().stem().string());
        ++count;
    }
    return count;
}

View& SceneManager::keepAcrossScenes(View& view) {
    if (view.parent() == &persistent_) return view;
    if (view.parent() != root_.get())
        throw ViewError("only top-level views of the scene can live across scenes: " + view.fullPath());
    for (const auto& c : persistent_.children()) {
        if (c->name() == view.name()) {
            view.destroy();
            return *c;
        }
    }
    view.setParent(&persistent_, false);
    return view;
}

bool SceneManager::isRegistered(const std::string& name) const { return scenes_.count(name) > 0; }

std::vector<std::string> SceneManager::names() const {
    std::vector<std::string> out;
    for (const auto& [name, b] : scenes_) out.push_back(name);
    return out;
}

void SceneManager::load(const std::string& name) {
    if (!isRegistered(name)) {
        log::error("SceneNotRegistered:" + name);
        return;
    }
    pending_ = name;
}

bool SceneManager::applyPending() {
    if (!pending_) return false;
    std::string name = *pending_;
    // Cleared before loading, so a load() made by the builder or a callback stays pending for the
    // next call.
    pending_.reset();
    return loadNow(name);
}

bool SceneManager::loadNow(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        log::error("SceneNotRegistered:" + name);
        return false;
    }
    if (beforeLoad_) beforeLoad_(name);
    EventSystem::global().cancel();
    // The old scene goes whole: its views' lifetimes end, so their tasks,
    // tweens and callbacks stop at once.
    View::destroyRoot(std::move(root_));
    View::flushDestroyed();
    root_ = makeCanvasRoot(name);
    current_ = name;
    lastError_.clear();
    try {
        it->second(*root_);
        layoutTree(*root_);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        log::error(std::string("SceneLoadFailed:") + e.what());
        // A half-built tree is dropped whole and an empty root takes its place, so root() stays
        // valid; the steps below, onLoaded_ included, still run.
        View::destroyRoot(std::move(root_));
        View::flushDestroyed();
        root_ = makeCanvasRoot(name);
    }
    // Persistent top-level views move out of the scene; duplicates go.
    std::vector<View*> persistent;
    // Collected first, because keepAcrossScenes() changes the child list being walked.
    for (const auto& c : root_->children())
        if (c->hasTag("persistent")) persistent.push_back(c.get());
    for (View* v : persistent) keepAcrossScenes(*v);
    View::flushDestroyed();
    journal::record("scene", name);
    if (onLoaded_) onLoaded_(name);
    return lastError_.empty();
}

} // namespace tavrin
