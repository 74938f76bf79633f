// HTTP GET for the game: text, bytes and pictures, run by libcurl's multi
// interface in the background of the main thread. Nothing blocks: the frame
// loop calls poll() once a frame, which moves the transfers on and runs the
// completion callbacks of finished requests, on the main thread.
//
// A request may name an owner (a view's or a screen's LifetimeRef); once the
// owner is gone the request is cancelled and its callback never runs. Only an
// answer of HTTP 200 succeeds: any other status (a 3xx that was not followed,
// a 204, a 404) fails like a network error, except a 304 to a request that
// sent validators (If-None-Match, If-Modified-Since): it finishes without an
// error and with notModified() set. Redirects are followed only to
// the same server: the same scheme, host and port (so never from https down
// to http); one anywhere else fails the request. A request may write
// its body straight to a file as it arrives, so a large download holds no
// more than a network buffer in memory.
#pragma once

#include "platform/core/Lifetime.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

// What the caller will make of the answer. A picture is the raw file bytes
// with isPicture() set; decoding it is the view layer's business.
enum class WebKind { Text, Bytes, Picture };

struct WebOptions {
    WebKind kind = WebKind::Bytes;
    std::vector<std::pair<std::string, std::string>> headers; // name, value
    double connectTimeout = 10.0; // seconds; 0 = libcurl's default
    // Seconds for the whole request, redirects included; 0 = none.
    double totalTimeout = 120.0;
    std::size_t maxBytes = 256u * 1024u * 1024u; // a larger body fails the request
    bool followRedirects = true; // to the same scheme, host and port only
    int maxRedirects = 5;
    // When set, the body goes to this file (created or emptied) instead of
    // body(); the file is removed when the request fails or is cancelled.
    std::filesystem::path saveTo;
};

class WebClient;
struct WebCurlHooks;

// One request. Its state changes only inside WebClient::poll().
class WebRequest {
public:
    const std::string& url() const { return url_; }
    WebKind kind() const { return kind_; }

    bool done() const { return done_; }
    // Done with an HTTP 200 answer whose body arrived in full.
    bool succeeded() const { return succeeded_; }
    bool cancelled() const { return cancelled_; }
    // The HTTP status of the last answer; 0 when none arrived.
    long status() const { return status_; }
    // Empty on success; the network error, "HTTP <status>", "cancelled",
    // the refused redirect or the size-limit message otherwise.
    const std::string& error() const { return error_; }
    // 0 to 1: the share of the announced body received; 1 once succeeded.
    double progress() const;

    // The body; empty when it went to WebOptions::saveTo.
    const std::string& body() const { return body_; }
    // Bytes received so far (into the body or the file).
    std::size_t receivedBytes() const { return bodySize_; }
    std::vector<unsigned char> bytes() const { return {body_.begin(), body_.end()}; }
    bool isPicture() const { return kind_ == WebKind::Picture && succeeded_; }
    // HTTP 304: the copy named by the request's validators is still good
    // (succeeded() stays false: no body came).
    bool notModified() const { return notModified_; }
    // A header of the last answer ("ETag", any case); empty when absent.
    std::string header(std::string_view name) const;

    // Stops the transfer at the next poll; the callback never runs.
    void cancel() { cancelRequested_ = true; }

private:
    friend class WebClient;
    friend struct WebCurlHooks;

    std::string url_;
    WebKind kind_ = WebKind::Bytes;
    bool done_ = false;
    bool succeeded_ = false;
    bool cancelled_ = false;
    bool cancelRequested_ = false;
    bool notModified_ = false;
    long status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string error_;
    std::string body_;
    double received_ = 0;
    double announced_ = 0;
    std::size_t maxBytes_ = 0;
    std::size_t bodySize_ = 0;
    bool overLimit_ = false;
    bool writeFailed_ = false;
    std::FILE* file_ = nullptr;
    std::filesystem::path saveTo_;
};

using WebCallback = std::function<void(const WebRequest&)>;

// Why a redirect from the address `here` to `target` is not followed (the
// request's error, before ": " and the target); empty
// when both name the same scheme, host and port (an absent port is the
// scheme's own, case does not count).
std::string redirectRefusal(const std::string& here, const std::string& target);

class WebClient {
public:
    WebClient();
    ~WebClient(); // drops every transfer without calling back
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // Starts a GET. The callback runs once, from poll(), when the request is
    // done (success or failure), unless the owner has expired or the request
    // was cancelled. An owner that is already gone (even an empty reference
    // from an ended Lifetime) cancels the request at the first poll.
    // Addresses other than http:// and https:// fail at the first poll.
    std::shared_ptr<WebRequest> get(std::string url, const WebOptions& options, LifetimeRef owner,
                                    WebCallback onDone = {});
    // The same without an owner: the request lives until it is done.
    std::shared_ptr<WebRequest> get(std::string url, const WebOptions& options = {},
                                    WebCallback onDone = {});

    // Moves transfers on without waiting; runs finished requests' callbacks.
    void poll();
    // Polls, waiting up to `seconds` in total for activity, until nothing is
    // in flight (tools and tests; the game itself only calls poll()).
    // True when everything finished in time.
    bool runUntilIdle(double seconds);

    // Requests started and not yet done.
    std::size_t active() const;

    // The process-wide client the game uses.
    static WebClient& global();

private:
    std::shared_ptr<WebRequest> start(std::string url, const WebOptions& options, bool hasOwner,
                                      LifetimeRef owner, WebCallback onDone);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether the game may try the network. The setting "networkUnreachable"
// (true) forces "unreachable" for testing; otherwise the network counts as
// reachable while some network interface is up with an address. Loopback
// counts: the default servers run on this machine.
bool networkReachable();

} // namespace tavrin
