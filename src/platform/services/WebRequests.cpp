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

namespace tavrin {

double WebRequest::progress() const {
    if (succeeded_) {
        return 1.0;
    }
    if (announced_ <= 0) {
        return 0.0;
    }
    return std::clamp(received_ / announced_, 0.0, 1.0);
}

struct WebTransfer {
    std::shared_ptr<WebRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool hasOwner = false;
    LifetimeRef owner;
    WebCallback onDone;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {


void globalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ok) {
        log::error("libcurl failed to start");
    }
}

bool isHttpAddress(const std::string& url) {
    auto lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.starts_with("http://") || lower.starts_with("https://");
}

} // namespace

// Callbacks libcurl calls from inside curl_multi_perform (main thread).
struct WebCurlHooks {
    static std::size_t write(char* data, std::size_t size, std::size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        const std::size_t n = size * count;
        if (request->body_.size() + n > request->maxBytes_) {
            request->overLimit_ = true;
            return 0; // makes curl stop with a write error
        }
        request->body_.append(data, n);
        return n;
    }
    static int progress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) {
        auto* request = static_cast<WebRequest*>(user);
        request->announced_ = static_cast<double>(dlTotal);
        request->received_ = static_cast<double>(dlNow);
        return request->cancelRequested_ ? 1 : 0;
    }
};

struct WebClient::Impl {
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<WebTransfer>> transfers;
    // Requests that failed before reaching curl; finished at the next poll so
    // callbacks always run from poll().
    std::vector<std::unique_ptr<WebTransfer>> failedEarly;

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

    void finish(WebTransfer& t, CURLcode code) {
        WebRequest& r = *t.request;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status_ = status;
        r.done_ = true;
        if (code != CURLE_OK) {
            if (r.overLimit_) {
                r.error_ = "response larger than " + std::to_string(r.maxBytes_) + " bytes";
            } else if (code == CURLE_FILESIZE_EXCEEDED) {
                r.error_ = "response larger than " + std::to_string(r.maxBytes_) + " bytes";
            } else {
                r.error_ = t.errorBuffer[0] ? std::string(t.errorBuffer) : curl_easy_strerror(code);
            }
        } else if (status >= 400) {
            r.error_ = "HTTP " + std::to_string(status);
        } else {
            r.succeeded_ = true;
        }
        release(t);
    }
};

WebClient::WebClient() : impl_(std::make_unique<Impl>()) {
    globalInit();
    impl_->multi = curl_multi_init();
}

WebClient::~WebClient() {
    for (auto& t : impl_->transfers) {
        impl_->release(*t);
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
    auto handle = t->request;

    if (!isHttpAddress(r.url_)) {
        r.error_ = "unsupported address: " + r.url_;
        impl_->failedEarly.push_back(std::move(t));
        return handle;
    }

    CURL* easy = curl_easy_init();
    t->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, r.url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // any encoding curl can decode
    if (options.connectTimeout > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(options.connectTimeout * 1000));
    }
    if (options.totalTimeout > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout * 1000));
    }
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebCurlHooks::write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebCurlHooks::progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &r);
    for (const auto& [name, value] : options.headers) {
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
    std::vector<std::unique_ptr<WebTransfer>> finished = std::move(im.failedEarly);
    im.failedEarly.clear();
    for (auto& t : finished) {
        t->request->done_ = true;
    }

    // Owners gone or cancel asked: drop before curl does more work for them.
    for (auto it = im.transfers.begin(); it != im.transfers.end();) {
        WebTransfer& t = **it;
        if (t.request->cancelRequested_ || (t.hasOwner && t.owner.expired())) {
            im.release(t);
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
        const CURLcode code = msg->data.result;
        auto it = std::find_if(im.transfers.begin(), im.transfers.end(),
                               [raw](const auto& p) { return p.get() == raw; });
        if (it == im.transfers.end()) {
            continue;
        }
        im.finish(**it, code);
        finished.push_back(std::move(*it));
        im.transfers.erase(it);
    }

    for (auto& t : finished) {
        if (t->request->cancelRequested_) {
            t->request->cancelled_ = true;
            t->request->succeeded_ = false;
            t->request->error_ = "cancelled";
            continue;
        }
        if (t->hasOwner && t->owner.expired()) {
            t->request->cancelled_ = true;
            continue;
        }
        if (t->onDone) {
            t->onDone(*t->request);
        }
    }
}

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
        curl_multi_poll(impl_->multi, nullptr, 0,
                        static_cast<int>(std::min<long long>(leftMs.count() + 1, 50)), &ignored);
    }
}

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
        if (!a->ifa_addr) {
            continue;
        }
        const int family = a->ifa_addr->sa_family;
        up = (family == AF_INET || family == AF_INET6) && (a->ifa_flags & IFF_UP) &&
             (a->ifa_flags & IFF_RUNNING);
    }
    ::freeifaddrs(list);
    return up;
}

} // namespace tavrin
