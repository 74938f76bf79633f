// libcurl multi driver. Each request owns one easy handle whose private
// pointer leads back to its bookkeeping; poll() checks owners first, then
// lets curl move every transfer on, then collects finished ones and runs
// their callbacks after all bookkeeping is done (a callback may start new
// requests).
#include "platform/services/WebRequests.h"

#include "platform/core/Log.h"
#include "platform/core/Settings.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

namespace tavrin {

// Stored names are already in lower case, so only the asked name is folded: "ETag" matches the
// stored "etag". The search runs from the back, so when a name came more than once the last value
// wins. An absent header and one with an empty value both give an empty string.
std::string WebRequest::header(std::string_view name) const {
    for (auto it = headers_.rbegin(); it != headers_.rend(); ++it)
        if (it->first.size() == name.size() &&
            std::equal(name.begin(), name.end(), it->first.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return it->second;
    return {};
}

double WebRequest::progress() const {
    if (succeeded_) {
        return 1.0;
    }
    // libcurl reports a total of 0 while the size is unknown, so this also keeps the division
    // below away from zero. With 50 of 200 bytes in, the result is 0.25.
    if (announced_ <= 0) {
        return 0.0;
    }
    return std::clamp(received_ / announced_, 0.0, 1.0);
}

// Must stay at one address while its easy handle exists, because curl holds raw pointers to it and
// to errorBuffer. That is why the lists hold unique_ptrs: they can grow or pass a transfer on
// without moving it.
struct WebTransfer {
    std::shared_ptr<WebRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // poll() looks at `owner` only when this is set, so a request started without an owner is not
    // dropped for its empty reference.
    bool hasOwner = false;
    LifetimeRef owner;
    WebCallback onDone;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Redirects are followed here, not by libcurl, so each target's scheme,
    // host and port are checked first; the time limit covers every leg.
    bool followRedirects = true;
    int maxRedirects = 0;
    int redirects = 0;
    double totalTimeout = 0;
    std::chrono::steady_clock::time_point started;
};

namespace {


void globalInit() {
    // The function-local static runs curl_global_init once, however many clients are built; its
    // result is kept, so a failure is logged for each client.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ok) {
        log::error("libcurl failed to start");
    }
}

bool isHttpAddress(const std::string& url) {
    // Eight characters are the length of the longer prefix. A shorter address just gives a shorter
    // string, which then matches neither.
    auto lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// Where an address leads: its scheme, host and port (the scheme's default
// when none is written), lower case. Empty parts when it has none.
struct Origin {
    std::string scheme, host, port;
};

// An address curl cannot parse leaves all three parts empty, which callers must check for. An
// https address with no written port gives "443", so it compares equal to one that spells 443 out.
Origin originOf(const std::string& url) {
    Origin o;
    CURLU* u = curl_url();
    auto read = [u](CURLUPart what, unsigned flags) {
        std::string out;
        char* part = nullptr;
        if (curl_url_get(u, what, &part, flags) == CURLUE_OK && part) {
            out = part;
            std::transform(out.begin(), out.end(), out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        // curl_url_get hands over an allocated string, so it is freed once copied; after a failure
        // the pointer is still null, which curl_free accepts.
        curl_free(part);
        return out;
    };
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        o.scheme = read(CURLUPART_SCHEME, 0);
        o.host = read(CURLUPART_HOST, 0);
        o.port = read(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    }
    curl_url_cleanup(u);
    return o;
}


} // namespace

std::string redirectRefusal(const std::string& here, const std::string& target) {
    const Origin from = originOf(here);
    const Origin to = originOf(target);
    // The empty-host test matters when neither address can be parsed: both hosts would be empty
    // and so compare equal.
    if (!isHttpAddress(target) || to.host.empty() || to.host != from.host)
        return "redirect to another host refused";
    // Compared before the port, since a change of scheme normally changes the default port too:
    // from https to http the ports go from 443 to 80, and the message should name the scheme.
    if (to.scheme != from.scheme)
        return "redirect from " + from.scheme + " to " + to.scheme + " refused";
    if (to.port != from.port)
        return "redirect to another port refused";
    return {};
}

// Callbacks libcurl calls from inside curl_multi_perform (main thread).
struct WebCurlHooks {
    // Keeps the headers of the last answer (a redirect's are replaced by the
    // next leg's), names in lower case.
    static std::size_t header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        // A status line opens a new answer, so whatever an earlier one left is dropped here. Each
        // path of this hook returns n, because curl takes any other count as an error and ends the
        // transfer.
        if (line.starts_with("HTTP/")) {
            request->headers_.clear();
            return n;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return n;
        // The line ETag: "a1" with its line ending is stored as the name etag and the value "a1",
        // quotes kept. Only the first colon splits, so a value may hold colons itself.
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        request->headers_.emplace_back(std::move(name), std::string(value));
        return n;
    }
    // Takes the body after curl has decoded it, so bodySize_ counts decoded bytes and can differ
    // from received_, which progress() sets from curl's own transfer count.
    static std::size_t write(char* data, std::size_t size, std::size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        const std::size_t n = size * count;
        // Checked before anything is stored, so the body never passes the limit. With a limit of
        // 100 and 90 bytes held, a chunk of 10 is taken and one of 11 is refused. The flag lets
        // finish() tell this stop from a failed file write, as curl reports both as a write error.
        if (request->bodySize_ + n > request->maxBytes_) {
            request->overLimit_ = true;
            return 0; // makes curl stop with a write error
        }
        if (request->file_) {
            if (std::fwrite(data, 1, n, request->file_) != n) {
                request->writeFailed_ = true;
                return 0;
            }
        } else {
            request->body_.append(data, n);
        }
        request->bodySize_ += n;
        return n;
    }
    // Can be called again for the same request: the file is closed only while file_ is set, and
    // removing a path that is not there only fills `ec`. Without `keep` the saved file is deleted.
    static void closeFile(WebRequest& r, bool keep) {
        if (r.file_) {
            // stdio buffers its writes, so a full disk may show only when fclose flushes the rest.
            // finish() looks at the flag again after this call for that reason.
            if (std::fclose(r.file_) != 0)
                r.writeFailed_ = true;
            r.file_ = nullptr;
        }
        if (!keep && !r.saveTo_.empty()) {
            std::error_code ec;
            std::filesystem::remove(r.saveTo_, ec);
        }
    }
    // Empties what a redirected request received before the next leg.
    static bool restartBody(WebRequest& r) {
        r.body_.clear();
        r.bodySize_ = 0;
        r.received_ = 0;
        r.announced_ = 0;
        if (r.file_) {
            // Buffered bytes go out before the cut; otherwise they would land in the emptied file
            // later, ahead of the next leg's body.
            std::fflush(r.file_);
            if (::ftruncate(::fileno(r.file_), 0) != 0)
                return false;
            // Truncating does not move the write position. Without this the next leg would start
            // at the old offset and leave a gap of zero bytes in front.
            std::rewind(r.file_);
        }
        return true;
    }
    static int progress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
        auto* request = static_cast<WebRequest*>(user);
        request->announced_ = static_cast<double>(dlTotal);
        request->received_ = static_cast<double>(dlNow);
        // A value other than 0 makes curl abort the transfer. finish() then records curl's error,
        // and poll() replaces it with "cancelled" before it would run the callback.
        return request->cancelRequested_ ? 1 : 0;
    }
};

struct WebClient::Impl {
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<WebTransfer>> transfers;
    // Requests that failed before reaching curl; finished at the next poll so
    // callbacks always run from poll().
    std::vector<std::unique_ptr<WebTransfer>> failedEarly;

    // The easy handle leaves the multi handle before it is cleaned up, and the header list is
    // freed last because curl does not copy it and may use it until then. Cleared pointers make a
    // second call do nothing.
    void release(WebTransfer& t) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headers) {
            curl_slist_free_all(t.headers);
            t.headers = nullptr;
        }
    }

    // Sends a redirected request on to `target`; false when it cannot go on.
    bool redirect(WebTransfer& t, const std::string& target) {
        WebRequest& r = *t.request;
        // A finished handle has to leave the multi handle and be added again to run another
        // transfer; its options, hooks and private pointer stay as start() set them.
        curl_multi_remove_handle(multi, t.easy);
        if (!WebCurlHooks::restartBody(r))
            return false;
        if (t.totalTimeout > 0) {
            const double spent =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t.started).count();
            if (spent >= t.totalTimeout)
                return false;
            // curl measures its limit per transfer, so each leg gets only what is left: 120 s with
            // 30.5 s spent gives 89501 ms. The extra millisecond keeps a tiny rest from being cut
            // to 0, which curl reads as no limit.
            curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS,
                             static_cast<long>((t.totalTimeout - spent) * 1000) + 1);
        }
        // Otherwise a message from an earlier leg could be reported for a later failure that
        // writes none.
        t.errorBuffer[0] = 0;
        curl_easy_setopt(t.easy, CURLOPT_URL, target.c_str());
        ++t.redirects;
        return curl_multi_add_handle(multi, t.easy) == CURLM_OK;
    }

    // Ends a transfer that curl finished, or sends it on after a redirect to
    // the same server (then false: it is still running).
    bool finish(WebTransfer& t, CURLcode code) {
        WebRequest& r = *t.request;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status_ = status;
        // Comes before the redirect branch because 304 also lies between 300 and 399 but leads
        // nowhere. succeeded_ stays false and error_ stays empty.
        if (code == CURLE_OK && status == 304) {
            // The copy the request named in its validators is still good.
            r.notModified_ = true;
        } else if (code == CURLE_OK && status >= 300 && status < 400 && t.followRedirects) {
            char* location = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
            // Copied because the string belongs to the easy handle, which redirect() is about to
            // reuse.
            const std::string target = location ? location : "";
            char* current = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
            // After a redirect this is the address of the latest leg, not the one first asked for.
            // As each hop must keep scheme, host and port, the whole chain stays on the first
            // server.
            const std::string here = current ? current : r.url_;
            if (target.empty()) {
                r.error_ = "HTTP " + std::to_string(status) + " without a location";
            } else if (std::string refusal = redirectRefusal(here, target); !refusal.empty()) {
                r.error_ = refusal + ": " + target;
            } else if (t.redirects >= t.maxRedirects) {
                // The count rises only in redirect(), after this test: with a maximum of 5, five
                // redirects are followed and the sixth ends here. A maximum of 0 refuses the first
                // one.
                r.error_ = "more than " + std::to_string(t.maxRedirects) + " redirects";
            } else if (redirect(t, target)) {
                return false;
            } else {
                r.error_ = "timed out after redirects";
            }
        } else if (code != CURLE_OK) {
            // The hooks' own flags are read first, since curl's text for a refused chunk would
            // speak only of a failed write. CURLE_FILESIZE_EXCEEDED is curl's own stop, when it
            // finds the size over the limit.
            if (r.overLimit_ || code == CURLE_FILESIZE_EXCEEDED) {
                r.error_ = "response larger than " + std::to_string(r.maxBytes_) + " bytes";
            } else if (r.writeFailed_) {
                r.error_ = "cannot write " + r.saveTo_.string();
            } else {
                r.error_ = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(code);
            }
        } else if (status != 200) {
            // Also reached by a 3xx when followRedirects is off, so a 302 then ends as "HTTP 302";
            // a 204 or 206 counts as a failure as well.
            r.error_ = "HTTP " + std::to_string(status);
        } else {
            r.succeeded_ = true;
        }
        r.done_ = true;
        // The file is closed before the result is final, because only closing shows whether the
        // last bytes were written. If that fails, the success below is taken back and the file,
        // closed by now, is removed.
        WebCurlHooks::closeFile(r, r.succeeded_);
        if (r.succeeded_ && r.writeFailed_) {
            r.succeeded_ = false;
            r.error_ = "cannot write " + r.saveTo_.string();
            WebCurlHooks::closeFile(r, false);
        }
        release(t);
        return true;
    }
};

WebClient::WebClient() : impl_(std::make_unique<Impl>()) {
    globalInit();
    impl_->multi = curl_multi_init();
}

WebClient::~WebClient() {
    // Only these own curl handles or open files; entries in failedEarly were turned away before
    // they had either. Easy handles must be gone before the multi handle is cleaned up.
    for (auto& t : impl_->transfers) {
        impl_->release(*t);
        WebCurlHooks::closeFile(*t->request, false);
    }
    curl_multi_cleanup(impl_->multi);
}

WebClient& WebClient::global() {
    static WebClient client;
    return client;
}

std::shared_ptr<WebRequest> WebClient::get(std::string url, const WebOptions& options,
                                           WebCallback onDone) {
    return start(std::move(url), options, false, LifetimeRef{}, std::move(onDone));
}

std::shared_ptr<WebRequest> WebClient::get(std::string url, const WebOptions& options,
                                           LifetimeRef owner, WebCallback onDone) {
    return start(std::move(url), options, true, std::move(owner), std::move(onDone));
}

std::shared_ptr<WebRequest> WebClient::start(std::string url, const WebOptions& options,
                                             bool hasOwner, LifetimeRef owner,
                                             WebCallback onDone) {
    auto t = std::make_unique<WebTransfer>();
    t->request = std::make_shared<WebRequest>();
    WebRequest& r = *t->request;
    r.url_ = std::move(url);
    r.kind_ = options.kind;
    r.maxBytes_ = options.maxBytes;
    t->hasOwner = hasOwner;
    t->owner = std::move(owner);
    t->onDone = std::move(onDone);
    t->followRedirects = options.followRedirects;
    t->maxRedirects = options.maxRedirects;
    t->totalTimeout = options.totalTimeout;
    t->started = std::chrono::steady_clock::now();
    // Taken before `t` is moved into a list, as each return below needs it. `r` stays valid after
    // the move, since the request itself does not move.
    auto handle = t->request;

    if (!isHttpAddress(r.url_)) {
        r.error_ = "unsupported address: " + r.url_;
        impl_->failedEarly.push_back(std::move(t));
        return handle;
    }
    if (!options.saveTo.empty()) {
        r.saveTo_ = options.saveTo;
        // Opened before the easy handle is made, so this failure leaves nothing of curl's to
        // release. Mode "wb" empties an existing file at once, not when the answer arrives.
        r.file_ = std::fopen(options.saveTo.c_str(), "wb");
        if (!r.file_) {
            r.error_ = "cannot write " + options.saveTo.string();
            r.saveTo_.clear(); // not ours to remove
            impl_->failedEarly.push_back(std::move(t));
            return handle;
        }
    }

    CURL* easy = curl_easy_init();
    t->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, r.url_.c_str());
    // poll() gets the transfer back from this pointer when curl reports the handle as finished.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L); // see finish()
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // any encoding curl can decode
    if (options.connectTimeout > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connectTimeout * 1000));
    }
    if (options.totalTimeout > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout * 1000));
    }
    // Lets curl refuse an answer by its announced size. WebCurlHooks::write() still counts, since
    // a size may be missing and a compressed body grows when decoded.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebCurlHooks::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebCurlHooks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
    // curl calls the progress hook only with this set to 0, and both progress() and the abort on
    // cancel depend on that hook.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebCurlHooks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &r);
    for (const auto& [name, value] : options.headers) {
        // The joined string is a temporary; curl_slist_append makes its own copy.
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    }
    if (t->headers) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    }
    curl_multi_add_handle(impl_->multi, easy);
    impl_->transfers.push_back(std::move(t));
    return handle;
}

void WebClient::poll() {
    Impl& im = *impl_;
    // Taken into a local list before any callback runs, so a request that a callback starts and
    // that fails early waits for the next poll instead of joining this pass.
    std::vector<std::unique_ptr<WebTransfer>> finished = std::move(im.failedEarly);
    im.failedEarly.clear();
    for (auto& t : finished) {
        t->request->done_ = true;
    }

    // Owners gone or cancel asked: drop before curl does more work for them.
    for (auto it = im.transfers.begin(); it != im.transfers.end();) {
        WebTransfer& t = **it;
        if (t.request->cancelRequested_ || (t.hasOwner && t.owner.expired())) {
            // These transfers go straight out of the list and never enter `finished`, which is why
            // their callbacks do not run. A partly written file is removed with them.
            im.release(t);
            WebCurlHooks::closeFile(*t.request, false);
            t.request->done_ = true;
            t.request->cancelled_ = true;
            t.request->error_ = "cancelled";
            it = im.transfers.erase(it);
        } else {
            ++it;
        }
    }

    int running = 0;
    curl_multi_perform(im.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(im.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        WebTransfer* raw = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
        // Read before finish(), because removing the easy handle from the multi handle makes the
        // message invalid.
        const CURLcode code = msg->data.result;
        // Looked up afresh for each message, as the erase below shifts the entries.
        auto it = std::find_if(im.transfers.begin(), im.transfers.end(),
                               [raw](const auto& p) { return p.get() == raw; });
        if (it == im.transfers.end()) {
            continue;
        }
        if (!im.finish(**it, code)) {
            continue; // redirected, still running
        }
        finished.push_back(std::move(*it));
        im.transfers.erase(it);
    }

    for (auto& t : finished) {
        // Tested again just before each callback: one that ran earlier in this loop may have
        // cancelled this request or ended its owner. A file already saved in full is deleted too.
        if (t->request->cancelRequested_) {
            t->request->cancelled_ = true;
            t->request->succeeded_ = false;
            t->request->error_ = "cancelled";
            WebCurlHooks::closeFile(*t->request, false);
            continue;
        }
        if (t->hasOwner && t->owner.expired()) {
            t->request->cancelled_ = true;
            WebCurlHooks::closeFile(*t->request, false);
            continue;
        }
        if (t->onDone) {
            t->onDone(*t->request);
        }
    }
}

// Polls before it looks at the clock, so even 0 seconds gives one pass. Requests started by
// callbacks count as active and keep the loop going until the deadline.
bool WebClient::runUntilIdle(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (true) {
        poll();
        if (active() == 0) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        int ignored = 0;
        // Waits for network activity, at most 50 ms at a time, so cancels and lost owners are
        // still noticed. With 0.4 ms left the count is 0 and the wait 1 ms, which avoids spinning;
        // with 3 s left it is 50.
        curl_multi_poll(impl_->multi, nullptr, 0,
                        static_cast<int>(std::min<long long>(leftMs.count() + 1, 50)), &ignored);
    }
}

// Early failures count until the next poll marks them done. Inside a callback the requests
// finished in that poll are no longer counted.
std::size_t WebClient::active() const {
    return impl_->transfers.size() + impl_->failedEarly.size();
}

bool networkReachable() {
    if (Settings::global().getBool("networkUnreachable", false)) {
        return false;
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return false;
    }
    bool up = false;
    for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
        // getifaddrs may list an interface without an address, and the family below is read
        // through this pointer.
        if (!a->ifa_addr) {
            continue;
        }
        const int family = a->ifa_addr->sa_family;
        // Only IPv4 and IPv6 entries count, so an interface that is up but has no IP address does
        // not. The loop ends at the first match.
        up = (family == AF_INET || family == AF_INET6) && (a->ifa_flags & IFF_UP) &&
             (a->ifa_flags & IFF_RUNNING);
    }
    ::freeifaddrs(list);
    return up;
}

} // namespace tavrin
