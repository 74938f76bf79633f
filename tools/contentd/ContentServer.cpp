// Routes and the event loop of the local update and face server. Every
// request is logged as "contentd: METHOD PATH -> STATUS" so a run shows what
// the game asked for.
#include "ContentServer.h"

#include "platform/core/Log.h"

#include <utility> // before Asio (g++ 12)

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

namespace tavrin::contentd {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr std::string_view kUpdatePrefix = "/qalvo20packopener/";
constexpr std::string_view kFacePrefix = "/content/kampo20/img/players/";
// A GET carries no body; its header fits in a few hundred bytes.
constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::uint64_t kBodyLimit = 1024;

struct UpdateFile {
    const char* name;
    const char* type;
};
constexpr UpdateFile kUpdateFiles[] = {
    {"qalvo20Version.txt", "text/plain"},
    {"players20.db", "application/octet-stream"},
    {"info20.db", "application/octet-stream"},
};

// Where a request leads: a file to send, or a short text answer.
struct Answer {
    http::status status = http::status::not_found;
    const char* type = "text/plain";
    std::string text = "not found\n";
    std::filesystem::path file; // sent from disk as it is read, never held whole
    // Validators of a file: an entity tag of its size and time, and its time.
    std::string etag;
    std::string lastModified;
    std::time_t modified = 0;
};

// "Sun, 03 Jan 2027 21:30:00 GMT"
std::string httpDate(std::time_t t) {
    std::tm utc{};
    gmtime_r(&t, &utc);
    char out[64];
    std::strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return out;
}

// -1 when the text is not an HTTP date of the usual form.
std::time_t parseHttpDate(std::string_view text) {
    std::tm tm{};
    const std::string s(text);
    const char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end)
        return -1;
    return timegm(&tm);
}

Answer fileAnswer(const std::filesystem::path& path, const char* type) {
    Answer a;
    struct stat info {};
    // A folder opens as a stream too, so only regular files are served.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        a.status = http::status::ok;
        a.type = type;
        a.text.clear();
        a.file = path;
        char tag[64];
        std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(info.st_size),
                      static_cast<unsigned long long>(info.st_mtim.tv_sec) * 1000000000ull +
                          static_cast<unsigned long long>(info.st_mtim.tv_nsec));
        a.etag = tag;
        a.modified = info.st_mtim.tv_sec;
        a.lastModified = httpDate(a.modified);
    }
    return a;
}

// Whether the client's copy is still the file: If-None-Match names its tag
// (or "*"); without one, If-Modified-Since is not before its time.
bool clientCopyIsCurrent(const http::request<http::empty_body>& req, const Answer& a) {
    if (a.etag.empty())
        return false;
    auto match = req.find(http::field::if_none_match);
    if (match != req.end()) {
        const std::string_view tags(match->value().data(), match->value().size());
        if (tags == "*")
            return true;
        std::size_t at = 0;
        while (at < tags.size()) {
            std::size_t comma = tags.find(',', at);
            std::string_view tag = tags.substr(at, comma == std::string_view::npos ? tags.npos : comma - at);
            while (!tag.empty() && tag.front() == ' ')
                tag.remove_prefix(1);
            while (!tag.empty() && tag.back() == ' ')
                tag.remove_suffix(1);
            if (tag.starts_with("W/"))
                tag.remove_prefix(2);
            if (tag == a.etag)
                return true;
            if (comma == std::string_view::npos)
                break;
            at = comma + 1;
        }
        return false;
    }
    auto since = req.find(http::field::if_modified_since);
    if (since == req.end())
        return false;
    const std::time_t t = parseHttpDate(std::string_view(since->value().data(), since->value().size()));
    return t >= 0 && a.modified <= t;
}

} // namespace

bool isValidFaceName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

struct ContentServer::Impl {
    ServerOptions options;
    // Declared before the loop: destroying the loop destroys the sessions
    // still waiting in it, and each gives its place back here.
    mutable std::mutex mutex;
    std::map<net::ip::address, std::size_t> perAddress;
    std::size_t open = 0;

    net::io_context io;
    tcp::acceptor acceptor{io};
    std::vector<std::thread> threads;
    int port = 0;

    explicit Impl(ServerOptions o) : options(std::move(o)) {}

    // Counts a new connection in; false when a bound is reached.
    bool admit(const net::ip::address& from) {
        std::lock_guard lock(mutex);
        std::size_t& mine = perAddress[from];
        if (open >= options.maxConnections || mine >= options.maxPerAddress) {
            if (mine == 0)
                perAddress.erase(from);
            return false;
        }
        ++mine;
        ++open;
        return true;
    }
    void release(const net::ip::address& from) {
        std::lock_guard lock(mutex);
        auto it = perAddress.find(from);
        if (it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
        --open;
    }

    // The answer to one request: the path names the file, never the other way round.
    Answer answer(const http::request<http::empty_body>& req) const {
        const std::string_view target(req.target().data(), req.target().size());
        const std::string_view path = target.substr(0, target.find('?'));
        if (req.method() != http::verb::get && req.method() != http::verb::head) {
            Answer a;
            a.status = http::status::method_not_allowed;
            a.text = "405\n";
            return a;
        }
        if (path.starts_with(kUpdatePrefix)) {
            const std::string_view name = path.substr(kUpdatePrefix.size());
            for (const auto& file : kUpdateFiles)
                if (name == file.name)
                    return fileAnswer(options.root / file.name, file.type);
        } else if (path.starts_with(kFacePrefix)) {
            const std::string_view name = path.substr(kFacePrefix.size());
            if (isValidFaceName(name))
                return fileAnswer(options.faces / std::string(name), "image/png");
        }
        return {};
    }

    void accept();
    void take(tcp::socket socket);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(ContentServer::Impl* server, tcp::socket socket, net::ip::address from)
        : server_(server), stream_(std::move(socket)), from_(from) {}
    ~Session() { server_->release(from_); }

    void start() { read(); }

private:
    void read() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        // One deadline for the whole request: a client sending a byte now and
        // then is dropped when it runs out, however often it sends.
        stream_.expires_after(server_->options.readTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->onRead(ec);
                         });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            // Timed out, closed by the client or not HTTP: nothing to answer.
            close();
            return;
        }
        const auto& req = parser_->get();
        Answer a = server_->answer(req);
        const bool head = req.method() == http::verb::head;
        text_.reset();
        file_.reset();
        bytes_ = 0;
        if (!a.file.empty() && clientCopyIsCurrent(req, a)) {
            a.status = http::status::not_modified;
            a.file.clear();
        }
        if (!a.file.empty()) {
            http::file_body::value_type body;
            beast::error_code openError;
            body.open(a.file.c_str(), beast::file_mode::scan, openError);
            if (openError) {
                a = Answer{}; // gone since it was looked at
            } else {
                bytes_ = body.size();
                if (!head) {
                    file_.emplace(std::piecewise_construct, std::make_tuple(std::move(body)),
                                  std::make_tuple(a.status, req.version()));
                    file_->set(http::field::content_type, a.type);
                    file_->set(http::field::etag, a.etag);
                    file_->set(http::field::last_modified, a.lastModified);
                    file_->keep_alive(req.keep_alive());
                    file_->prepare_payload();
                }
            }
        }
        if (!file_) {
            text_.emplace(a.status, req.version());
            text_->keep_alive(req.keep_alive());
            if (!a.etag.empty()) {
                text_->set(http::field::etag, a.etag);
                text_->set(http::field::last_modified, a.lastModified);
            }
            if (a.file.empty())
                bytes_ = a.text.size();
            if (a.status == http::status::not_modified) {
                bytes_ = 0; // no body, and no length of one
            } else if (head) {
                text_->set(http::field::content_type, a.type);
                text_->content_length(bytes_);
            } else {
                text_->set(http::field::content_type, a.type);
                text_->body() = std::move(a.text);
                text_->prepare_payload();
            }
        }
        status_ = a.status;
        keepAlive_ = req.keep_alive();
        method_ = std::string(req.method_string());
        path_ = std::string(req.target());
        stream_.expires_after(server_->options.writeTimeout);
        auto done = [self = shared_from_this()](beast::error_code e, std::size_t) { self->onWrite(e); };
        if (file_)
            http::async_write(stream_, *file_, std::move(done));
        else
            http::async_write(stream_, *text_, std::move(done));
    }

    void onWrite(beast::error_code ec) {
        if (server_->options.logRequests)
            logLine(ec);
        text_.reset();
        file_.reset();
        if (ec || !keepAlive_) {
            close();
            return;
        }
        read();
    }

    void logLine(beast::error_code ec) const {
        std::ostringstream line;
        line << "contentd: " << method_ << ' ' << path_ << " -> " << static_cast<int>(status_);
        if (status_ == http::status::ok)
            line << " (" << bytes_ << " bytes)";
        if (ec)
            line << " (not delivered: " << ec.message() << ")";
        log::line(line.str());
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    ContentServer::Impl* server_; // outlives every session (see Impl)
    beast::tcp_stream stream_;
    net::ip::address from_;
    beast::flat_buffer buffer_{kHeaderLimit};
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::response<http::string_body>> text_;
    std::optional<http::response<http::file_body>> file_;
    http::status status_ = http::status::not_found;
    std::uint64_t bytes_ = 0;
    bool keepAlive_ = false;
    std::string method_, path_;
};

} // namespace

// Takes one connection in, or closes it at once when a bound is reached.
void ContentServer::Impl::take(tcp::socket socket) {
    beast::error_code remoteError;
    auto remote = socket.remote_endpoint(remoteError);
    if (!remoteError && admit(remote.address())) {
        // An answer goes out as its header and the file's pieces; without this
        // the small last piece waits for the client's delayed acknowledgement.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(this, std::move(socket), remote.address())->start();
    } else {
        beast::error_code ignored;
        socket.close(ignored);
    }
}

void ContentServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open())
            return;
        if (!ec) {
            take(std::move(socket));
            // Every connection already waiting is taken now: while the loop
            // is busy with answers, one accept per turn of the loop would let
            // a burst of new clients wait seconds in the listen queue.
            for (int n = 0; n < 1024; ++n) {
                tcp::socket next(net::make_strand(io));
                beast::error_code again;
                acceptor.accept(next, again);
                if (again)
                    break;
                take(std::move(next));
            }
        } else if (ec == net::error::no_descriptors) {
            log::error("contentd: out of file descriptors; refusing connections for a moment");
        }
        accept();
    });
}

ContentServer::ContentServer(ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ContentServer::~ContentServer() {
    stop();
}

bool ContentServer::start() {
    Impl& im = *impl_;
    beast::error_code ec;
    const auto address = net::ip::make_address(im.options.host, ec);
    if (ec) {
        log::error("contentd cannot bind " + im.options.host + ": " + ec.message());
        return false;
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(im.options.port));
    im.acceptor.open(endpoint.protocol(), ec);
    // Address reuse lets a restarted server take its port back at once; port
    // sharing is left off so a second server on a taken port fails loudly
    // instead of silently splitting the requests.
    if (!ec)
        im.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        im.acceptor.bind(endpoint, ec);
    if (!ec)
        im.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        log::error("contentd cannot bind " + im.options.host + ":" + std::to_string(im.options.port) +
                   ": " + ec.message());
        beast::error_code ignored;
        im.acceptor.close(ignored);
        return false;
    }
    // Non-blocking, so accept() drains the listen queue without waiting.
    im.acceptor.non_blocking(true, ec);
    im.port = im.acceptor.local_endpoint().port();
    im.accept();
    for (int i = 0; i < std::max(1, im.options.threads); ++i)
        im.threads.emplace_back([&im] { im.io.run(); });
    return true;
}

void ContentServer::stop() {
    Impl& im = *impl_;
    if (im.threads.empty())
        return;
    net::post(im.io, [&im] {
        beast::error_code ignored;
        im.acceptor.close(ignored);
    });
    im.io.stop();
    for (auto& t : im.threads)
        t.join();
    im.threads.clear();
}

int ContentServer::port() const {
    return impl_->port;
}

std::size_t ContentServer::openConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open;
}

} // namespace tavrin::contentd
