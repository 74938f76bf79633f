// The start scene's catalogue update; see CatalogueUpdate.h.
#include "start/CatalogueUpdate.h"

#include "data/CheckedFiles.h"
#include "data/DatabaseInstall.h"
#include "data/Schema.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/services/Preferences.h"
#include "platform/services/WebTask.h"
#include "platform/view/Picture.h"
#include "shell/panelController.h"
#include "start/StartupRules.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace tavrin::start {

namespace {

constexpr const char* kDefaultUpdateServer = "http://127.0.0.1:8081";
constexpr const char* kUpdatePath = "/qalvo20packopener/";
// Time limits of the update: the version file, and both catalogue files
// together. A catalogue is a few megabytes; anything far larger is refused
// while it arrives.
constexpr double kVersionSeconds = 15.0;
constexpr double kDownloadSeconds = 90.0;
constexpr std::size_t kMaxCatalogueBytes = 64u * 1024u * 1024u;

std::string updateUrl(const std::string& file) {
    std::string base = Settings::global().getString("updateServer", kDefaultUpdateServer);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + kUpdatePath + file;
}

void showPanel(const ViewHandle& h) {
    View* v = h.get();
    if (!v)
        return;
    if (auto* p = v->component<panelController>())
        p->showPanel();
    else
        v->setActive(true);
}

void closePanel(const ViewHandle& h) {
    View* v = h.get();
    if (!v)
        return;
    if (auto* p = v->component<panelController>())
        p->closePanel();
    else
        v->setActive(false);
}

} // namespace

CatalogueUpdate::CatalogueUpdate(View& owner, ViewHandle updatePanel, ViewHandle firstNamePanel,
                                 std::function<void()> installed)
    : owner_(owner), panel_(std::move(updatePanel)), namePanel_(std::move(firstNamePanel)),
      installed_(std::move(installed)) {}

Task CatalogueUpdate::run() {
    WebOptions options;
    options.kind = WebKind::Text;
    options.totalTimeout = kVersionSeconds;
    options.maxBytes = 4096;
    auto request = co_await fetch(updateUrl("qalvo20Version.txt"), options, owner_.ref());
    std::optional<start::VersionFile> file;
    if (!request->succeeded())
        log::warning("version check failed: " + request->error());
    else if (!(file = start::parseVersionFile(request->body())))
        log::warning("version check failed: unreadable or out-of-range version file");
    if (!file || !start::updateWanted(data::storedCatalogueVersion(Preferences::global()),
                                      data::applicationVersion(), *file))
        co_return;
    // The club name comes first on a first start; the panels never stack.
    co_await waitUntil([this] {
        View* p = namePanel_.get();
        return !p || !p->activeInHierarchy();
    });
    co_await download(file->onlineVersion);
}

Task CatalogueUpdate::download(int onlineVersion) {
    showPanel(panel_);
    View* panel = panel_.get();
    ViewHandle bar =
        panel && panel->child(0) ? ViewHandle(panel->child(0)->child(3)) : ViewHandle();
    auto setBar = [bar](double amount) {
        if (View* b = bar.get())
            if (auto* p = b->component<Picture>())
                p->setFillAmount(static_cast<float>(amount));
    };
    setBar(0.0);
    co_await waitSeconds(0.4);

    // Both files go to the staging folder as they arrive and are installed
    // together once both passed their checks, or not at all. The whole
    // download has one time limit; the player can close the panel and play
    // while it runs.
    namespace fs = std::filesystem;
    const fs::path staging = data::catalogueStaging(paths::data());
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    const auto started = std::chrono::steady_clock::now();
    bool allGood = true;
    const std::string_view files[] = {data::playersDb, data::infoDb};
    for (int i = 0; i < 2 && allGood; ++i) {
        std::string name(files[i]);
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        WebOptions options;
        options.saveTo = staging / name;
        options.maxBytes = kMaxCatalogueBytes;
        options.totalTimeout = std::max(1.0, kDownloadSeconds - spent);
        auto request = WebClient::global().get(updateUrl(name), options, owner_.ref());
        while (!request->done()) {
            setBar(0.5 * i + 0.5 * request->progress());
            co_await waitSeconds(0.01);
        }
        setBar(i == 0 ? 0.5 : 1.0);
        if (!request->succeeded()) {
            log::error("download " + name + " failed: " + request->error());
            allGood = false;
        }
        co_await waitSeconds(i == 0 ? 0.2 : 0.4);
    }
    // Recorded only when both files arrived and passed, so a failed download
    // is tried again at the next start instead of being taken as installed.
    if (allGood) {
        std::string problem =
            data::installStagedCatalogue(paths::data(), Preferences::global(), onlineVersion);
        if (problem.empty()) {
            log::line("catalogue " + std::to_string(onlineVersion) + " installed");
            if (installed_)
                installed_();
        } else {
            log::error("download refused, the installed catalogue stays: " + problem);
        }
    } else {
        fs::remove_all(staging, ec);
    }
    closePanel(panel_);
}

} // namespace tavrin::start
