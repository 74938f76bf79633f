// Player faces kept, so a card shown again costs no download. A face is kept
// in memory (the most recently used ones) and on disk in the data folder
// ("faces/", one file per address with its validators), so it is asked for
// at most once a start: the first view of a start sends the kept copy's
// validators (If-None-Match, If-Modified-Since) and the server answers 304
// while it is the same; every later view of that start uses the copy
// without asking. A view asking while the face is on its way waits for the
// same answer. A face that cannot be had (network, error status, bytes that
// do not decode) shows the default face, or the kept copy when there is
// one, and is asked for again only after kRetryAfter seconds, not at every
// view. The cache is a cache: a file it cannot write or read back is
// downloaded again, never an error the player sees.
#pragma once

#include "platform/core/Lifetime.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Assets.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace tavrin {

class FaceCache {
public:
    static constexpr double kRetryAfter = 120.0;
    static constexpr std::size_t kMemoryFaces = 256;

    // The game's cache, in paths::data() / "faces" (a new data folder starts
    // an empty memory part).
    static FaceCache& global();

    // Awaited inside a task: *out receives the face at `url` ("Faces/<name>"
    // as its picture key), or stays empty when none can be had.
    // `headers` go with a request (the face server wants a User-agent).
    Task get(std::string url, std::string faceName,
             std::vector<std::pair<std::string, std::string>> headers,
             std::shared_ptr<PictureRef> out);

    // Requests sent since the cache began (tests and the soak).
    std::size_t requestsSent() const { return requests_; }
    // Forgets what this start validated, as a new start would (tests).
    void newStart();
    // The clock for retries; the engine's time by default.
    void setClock(std::function<double()> now) { now_ = std::move(now); }

private:
    struct Entry {
        bool validated = false; // asked this start and answered
        bool fetching = false;
        double retryAt = 0;     // after a failure: no request before this
        PictureRef picture;     // in memory; reloaded from disk when dropped
        std::list<std::string>::iterator lru;
        bool inLru = false;
    };

    void useFolder(const std::filesystem::path& folder);
    void forgetAll();
    std::shared_ptr<Entry> entryFor(const std::string& url);
    void startRequest(const std::string& url, const std::string& faceName,
                      const std::vector<std::pair<std::string, std::string>>& headers);
    PictureRef fromDisk(const std::string& url, const std::string& faceName);
    void keep(const std::string& url, Entry& e, PictureRef picture);
    std::filesystem::path fileFor(const std::string& url) const;
    double now() const;

    std::filesystem::path folder_;
    std::map<std::string, std::shared_ptr<Entry>> entries_;
    std::list<std::string> lru_; // front: most recently used
    std::size_t requests_ = 0;
    std::function<double()> now_;
};

} // namespace tavrin
