// Faces kept in memory and in the data folder; see FaceCache.h.
#include "cards/FaceCache.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/layout/Engine.h"
#include "platform/services/WebRequests.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// A stable name for an address (the address itself is in the note beside
// the bytes, so two addresses of one name never mix).
std::string fileName(const std::string& url) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : url)
        h = (h ^ c) * 0x100000001B3ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

bool readAll(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside and renamed over, so a reader never sees half a file. Not
// flushed to disk: a cache lost in a power cut is downloaded again.
bool writeAll(const fs::path& file, const std::string& bytes) {
    fs::path temp = file;
    temp += ".tmp" + std::to_string(std::random_device{}());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            std::error_code ec;
            fs::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec)
        fs::remove(temp, ec);
    return !ec;
}

struct Note {
    std::string url, etag, lastModified;
};

// "url\netag\nlast-modified\n"
bool readNote(const fs::path& file, Note& note) {
    std::string text;
    if (!readAll(file, text))
        return false;
    std::size_t a = text.find('\n');
    std::size_t b = a == std::string::npos ? a : text.find('\n', a + 1);
    std::size_t c = b == std::string::npos ? b : text.find('\n', b + 1);
    if (c == std::string::npos)
        return false;
    note.url = text.substr(0, a);
    note.etag = text.substr(a + 1, b - a - 1);
    note.lastModified = text.substr(b + 1, c - b - 1);
    return true;
}

bool oneLine(const std::string& s) {
    return s.find('\n') == std::string::npos && s.find('\r') == std::string::npos;
}

} // namespace

FaceCache& FaceCache::global() {
    static FaceCache cache;
    return cache;
}

double FaceCache::now() const {
    if (now_)
        return now_();
    if (Engine* e = Engine::currentOrNull())
        return e->time();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void FaceCache::useFolder(const fs::path& folder) {
    if (folder == folder_)
        return;
    folder_ = folder;
    forgetAll();
}

void FaceCache::forgetAll() {
    // A request still in flight holds its entry: it must not think itself
    // in a list that is gone.
    for (auto& [url, e] : entries_)
        e->inLru = false;
    entries_.clear();
    lru_.clear();
}

std::shared_ptr<FaceCache::Entry> FaceCache::entryFor(const std::string& url) {
    std::shared_ptr<Entry>& slot = entries_[url];
    if (!slot)
        slot = std::make_shared<Entry>();
    return slot;
}

void FaceCache::newStart() {
    forgetAll();
}

fs::path FaceCache::fileFor(const std::string& url) const {
    return folder_ / (fileName(url) + ".face");
}

void FaceCache::keep(const std::string& url, Entry& e, PictureRef picture) {
    e.picture = std::move(picture);
    // An entry the cache forgot while its request was out (a new start, an
    // other data folder) answers its own request only.
    auto held = entries_.find(url);
    if (held == entries_.end() || held->second.get() != &e)
        return;
    if (e.inLru)
        lru_.erase(e.lru);
    e.inLru = false;
    if (!e.picture)
        return;
    lru_.push_front(url);
    e.lru = lru_.begin();
    e.inLru = true;
    while (lru_.size() > kMemoryFaces) {
        auto it = entries_.find(lru_.back());
        lru_.pop_back();
        if (it != entries_.end()) {
            it->second->picture.reset();
            it->second->inLru = false;
        }
    }
}

PictureRef FaceCache::fromDisk(const std::string& url, const std::string& faceName) {
    fs::path bytesFile = fileFor(url);
    fs::path noteFile = bytesFile;
    noteFile.replace_extension(".note");
    Note note;
    std::string bytes;
    if (!readNote(noteFile, note) || note.url != url || !readAll(bytesFile, bytes))
        return nullptr;
    PictureRef picture = assets::pictureFromBytes(
        "Faces/" + faceName, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!picture || !assets::decodes(*picture)) {
        std::error_code ec;
        fs::remove(noteFile, ec);
        fs::remove(bytesFile, ec);
        return nullptr;
    }
    return picture;
}

void FaceCache::startRequest(const std::string& url, const std::string& faceName,
                             const std::vector<std::pair<std::string, std::string>>& headers) {
    std::shared_ptr<Entry> entry = entryFor(url);
    entry->fetching = true;
    ++requests_;
    WebOptions options;
    options.kind = WebKind::Picture;
    options.headers = headers;
    options.connectTimeout = 10.0;
    options.totalTimeout = 30.0;
    options.maxBytes = 8u * 1024u * 1024u;
    const fs::path bytesFile = fileFor(url);
    fs::path noteFile = bytesFile;
    noteFile.replace_extension(".note");
    Note kept;
    std::error_code ec;
    const bool haveCopy =
        readNote(noteFile, kept) && kept.url == url && fs::exists(bytesFile, ec);
    if (haveCopy) {
        if (!kept.etag.empty())
            options.headers.emplace_back("If-None-Match", kept.etag);
        if (!kept.lastModified.empty())
            options.headers.emplace_back("If-Modified-Since", kept.lastModified);
    }
    const fs::path folder = folder_;
    // No owner: the answer serves every view waiting for it, whichever screen
    // asked first.
    WebClient::global().get(url, options, [this, entry, url, faceName, folder, bytesFile,
                                           noteFile](const WebRequest& r) {
        entry->fetching = false;
        const bool current = folder == folder_; // not a folder since left
        if (r.notModified()) {
            PictureRef copy = current ? fromDisk(url, faceName) : nullptr;
            if (copy) {
                entry->validated = true;
                keep(url, *entry, std::move(copy));
                return;
            }
            // The kept copy went bad: the next view asks without validators.
            log::line("face " + faceName + ": the kept copy cannot be read");
            entry->retryAt = 0;
            return;
        }
        if (r.succeeded()) {
            const std::string& body = r.body();
            PictureRef picture = assets::pictureFromBytes(
                "Faces/" + faceName, std::vector<std::uint8_t>(body.begin(), body.end()));
            if (picture && assets::decodes(*picture)) {
                entry->validated = true;
                if (current) {
                    keep(url, *entry, picture);
                    const std::string etag = r.header("ETag");
                    const std::string modified = r.header("Last-Modified");
                    std::error_code e;
                    fs::create_directories(folder, e);
                    if (oneLine(etag) && oneLine(modified) && oneLine(url) &&
                        writeAll(bytesFile, body))
                        writeAll(noteFile, url + "\n" + etag + "\n" + modified + "\n");
                } else {
                    entry->picture = std::move(picture);
                }
                return;
            }
            log::line("face " + faceName + ": not a picture that decodes");
        } else if (!r.error().empty()) {
            log::line("face " + faceName + ": " + r.error());
        }
        // Not had: the kept copy (if any) or the default face until a retry.
        entry->retryAt = now() + kRetryAfter;
    });
}

Task FaceCache::get(std::string url, std::string faceName,
                    std::vector<std::pair<std::string, std::string>> headers,
                    std::shared_ptr<PictureRef> out) {
    useFolder(paths::data() / "faces");
    std::shared_ptr<Entry> entry = entryFor(url);
    if (!entry->validated && !entry->fetching && now() >= entry->retryAt)
        startRequest(url, faceName, headers);
    if (entry->fetching) {
        // A plain pointer (this frame holds the entry) and the awaiter built
        // outside the co_await: g++ 12 destroys a temporary of a co_await
        // expression twice, which would drop a captured shared_ptr's count.
        Entry* waiting = entry.get();
        auto answered = waitUntil([waiting] { return !waiting->fetching; });
        co_await answered;
    }
    PictureRef picture = entry->picture;
    if (!picture && entries_.count(url) && entries_[url] == entry) {
        picture = fromDisk(url, faceName);
        keep(url, *entry, picture);
    } else if (picture) {
        keep(url, *entry, picture); // most recently used
    }
    *out = std::move(picture);
}

} // namespace tavrin
