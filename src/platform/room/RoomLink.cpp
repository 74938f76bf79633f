// The room client's WebSocket over Boost.Beast, on its own io_context
// thread. A session reports exactly one Closed event, whatever ends it.
#include <utility>

#include "platform/room/RoomLink.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <optional>

namespace tavrin::room {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The parts of a server address the session needs. The port stays text because the resolver takes
// a service string, and the path starts as "/" so an address without one still makes a valid
// WebSocket request.
struct Url {
    bool tls = false;
    std::string host;
    std::string port;
    std::string path = "/";
};

// Accepts ws://host[:port][/path] and wss://...; the host may be an IPv6
// literal in brackets.
std::optional<Url> parseUrl(const std::string& text) {
    Url url;
    std::string rest;
    if (text.rfind("ws://", 0) == 0) {
        rest = text.substr(5);
    } else if (text.rfind("wss://", 0) == 0) {
        url.tls = true;
        rest = text.substr(6);
    } else {
        return std::nullopt;
    }
    auto slash = rest.find('/');
    // Without a slash, find returned npos and substr takes the whole rest as the authority.
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) {
        url.path = rest.substr(slash);
    }
    std::string portText;
    // Brackets are handled first because the colons inside an IPv6 literal would otherwise be
    // taken for the port separator.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        url.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return std::nullopt;
            }
            portText = authority.substr(close + 2);
        }
    } else {
        auto colon = authority.rfind(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
        }
    }
    if (url.host.empty()) {
        return std::nullopt;
    }
    url.port = portText.empty() ? (url.tls ? "443" : "80") : portText;
    return url;
}

} // namespace

// The work guard keeps run() from returning while no operation is pending, so one thread serves
// successive connections. It is built from io's executor and so must be declared after io.
struct RoomLink::Io {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
};

// The part of a session the link talks to, whatever the stream below.
struct RoomLink::Session {
    virtual ~Session() = default;
    virtual void start() = 0;
    virtual void send(std::shared_ptr<const std::string> text) = 0;
    virtual void close() = 0;
};

namespace {

// One connection as a chain of asynchronous steps: resolve, TCP connect, TLS where Ws has it,
// WebSocket handshake, then a read loop beside a write queue. Each handler holds a shared_ptr to
// the session, which keeps it alive while an operation is pending. Everything here runs on the I/O
// thread, so the flags need no lock.
template <class Ws>
class LinkSession : public RoomLink::Session, public std::enable_shared_from_this<LinkSession<Ws>> {
public:
    using Report = std::function<void(LinkEvent)>;

    // `keep` holds what the stream refers to (the TLS context) for as long as the session lives.
    template <class... Args>
    LinkSession(std::shared_ptr<void> keep, Report report, Url url, ConnectSettings settings,
                Args&&... args)
        : keep_(std::move(keep)), report_(std::move(report)), url_(std::move(url)),
          settings_(std::move(settings)), ws_(std::forward<Args>(args)...),
          resolver_(ws_.get_executor()) {}

    void start() override {
        auto self = this->shared_from_this();
        resolver_.async_resolve(
            url_.host, url_.port,
            [self](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) {
                    return self->finish(DisconnectCause::ConnectFailed,
                                        "cannot resolve " + self->url_.host);
                }
                auto& tcpStream = beast::get_lowest_layer(self->ws_);
                // This one deadline covers both the TCP connect and the TLS handshake; handshake()
                // lifts it. With 20000, the two together have 20 seconds.
                tcpStream.expires_after(std::chrono::milliseconds(self->settings_.timeoutMs));
                tcpStream.async_connect(results, [self](beast::error_code e, const tcp::endpoint&) {
                    if (e) {
                        return self->finish(DisconnectCause::ConnectFailed, e.message());
                    }
                    beast::error_code ignore;
                    // A failure here costs only latency on small messages, so the connection goes
                    // on.
                    beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true),
                                                                           ignore);
                    self->secure();
                });
            });
    }

    // Text is dropped, not held, before the handshake is done and once a close has begun. The
    // WebSocket stream allows one write at a time, so while writing_ is set the text only joins
    // the queue and the running write's handler picks it up.
    void send(std::shared_ptr<const std::string> text) override {
        if (!open_ || closing_) {
            return;
        }
        queue_.push_back(std::move(text));
        if (!writing_) {
            writeNext();
        }
    }

    void close() override {
        if (closing_ || finished_) {
            return;
        }
        closing_ = true;
        if (!open_) {
            // Still connecting: give up at once.
            beast::get_lowest_layer(ws_).cancel();
            finish(DisconnectCause::ClientRequest, "");
            return;
        }
        // If a write is running, its handler calls writeNext() again. Either way the close frame
        // goes out only after the texts already queued.
        if (!writing_) {
            writeNext();
        }
    }

private:
    void secure() {
        // The choice must be made at compile time: the layer below a plain WebSocket is a TCP
        // stream with no TLS handle, so the other branch would not compile for it.
        if constexpr (std::is_same_v<Ws, websocket::stream<beast::tcp_stream>>) {
            handshake();
        } else {
            auto& tlsStream = ws_.next_layer();
            // Sends the host name in the TLS greeting, so a server that holds several certificates
            // can choose the right one.
            if (!SSL_set_tlsext_host_name(tlsStream.native_handle(), url_.host.c_str())) {
                return finish(DisconnectCause::ConnectFailed, "cannot set the TLS server name");
            }
            // Verifying the peer checks the certificate chain; this callback also requires the
            // certificate to match the host. Without it a valid certificate for some other host
            // would pass.
            tlsStream.set_verify_callback(asio::ssl::host_name_verification(url_.host));
            auto self = this->shared_from_this();
            tlsStream.async_handshake(asio::ssl::stream_base::client, [self](beast::error_code ec) {
                if (ec) {
                    return self->finish(DisconnectCause::ConnectFailed, "TLS: " + ec.message());
                }
                self->handshake();
            });
        }
    }

    void handshake() {
        // The WebSocket layer has its own timers, so the TCP deadline must be off first, or it
        // would still expire during the session.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::milliseconds(settings_.timeoutMs);
        timeouts.idle_timeout = std::chrono::milliseconds(settings_.timeoutMs);
        // With pings on, a quiet connection is probed at half the idle timeout: at 20000, after 10
        // seconds of silence, with the timeout at 20. A healthy but idle room therefore stays
        // connected, and a dead peer ends the read with a timeout error.
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        // An incoming message over 1 MiB (1048576 bytes) fails the read and so ends the session.
        ws_.read_message_max(1024 * 1024);
        auto self = this->shared_from_this();
        ws_.async_handshake(url_.host + ":" + url_.port, url_.path, [self](beast::error_code ec) {
            if (ec) {
                return self->finish(DisconnectCause::ConnectFailed, "WebSocket: " + ec.message());
            }
            self->ws_.text(true);
            // Set before Opened is reported and before the first read starts, so Opened comes
            // ahead of every message in the event queue.
            self->open_ = true;
            LinkEvent opened;
            opened.kind = LinkEvent::Kind::Opened;
            self->report_(std::move(opened));
            self->read();
        });
    }

    void read() {
        auto self = this->shared_from_this();
        ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
            if (ec) {
                return self->lost(ec);
            }
            LinkEvent message;
            message.kind = LinkEvent::Kind::Message;
            message.text = beast::buffers_to_string(self->buffer_.cdata());
            // The next read appends to the buffer; without emptying it, each message would begin
            // with the ones before it.
            self->buffer_.consume(self->buffer_.size());
            self->report_(std::move(message));
            self->read();
        });
    }

    // Turns the end of the read loop into the cause the game is told.
    void lost(beast::error_code ec) {
        // The server's close code and reason are tested before closing_, so a kick that crosses
        // our own close is still reported as Kicked. "kicked:rateLimit" gives the detail
        // "rateLimit" (7 characters cut), "rejected:version" gives "version" (9 cut).
        if (ec == websocket::error::closed) {
            const auto& why = ws_.reason();
            std::string reason(why.reason.c_str());
            if (why.code == websocket::close_code::too_big) {
                return finish(DisconnectCause::Kicked, "messageTooBig");
            }
            if (reason == "serverShutdown") {
                return finish(DisconnectCause::ServerShutdown, "");
            }
            if (reason.rfind("kicked:", 0) == 0) {
                return finish(DisconnectCause::Kicked, reason.substr(7));
            }
            if (reason.rfind("rejected:", 0) == 0) {
                return finish(DisconnectCause::Rejected, reason.substr(9));
            }
            if (closing_) {
                return finish(DisconnectCause::ClientRequest, "");
            }
            return finish(DisconnectCause::ConnectionLost, reason);
        }
        // After our own close, an aborted read or a timeout is just the way the session ends, so
        // it counts as the client's request. This test must stay ahead of the timeout test.
        if (closing_) {
            return finish(DisconnectCause::ClientRequest, "");
        }
        if (ec == beast::error::timeout) {
            return finish(DisconnectCause::Timeout, "");
        }
        finish(DisconnectCause::ConnectionLost, ec.message());
    }

    // Sends one text, or the close frame once the queue is empty and a close was asked for.
    // closeSent_ keeps the close from being started twice.
    void writeNext() {
        if (queue_.empty()) {
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                writing_ = true;
                auto self = this->shared_from_this();
                ws_.async_close(websocket::close_code::normal, [self](beast::error_code ec) {
                    self->writing_ = false;
                    // On success nothing is reported here: the pending read ends too, and lost()
                    // names the cause.
                    if (ec) {
                        self->finish(DisconnectCause::ClientRequest, "");
                    }
                });
            }
            return;
        }
        writing_ = true;
        auto text = queue_.front();
        queue_.pop_front();
        auto self = this->shared_from_this();
        // The handler captures text because the buffer only points at its bytes, and the queue has
        // already let go of it.
        ws_.async_write(asio::buffer(*text), [self, text](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) {
                self->queue_.clear();
                return; // the read loop reports the end
            }
            self->writeNext();
        });
    }

    // Every ending comes through here, and several can arrive for one session, such as a failed
    // close and the read it aborts. The first sets finished_ and fixes the cause; later ones do
    // nothing. Closing the socket makes operations still pending on it complete, so their handlers
    // release the session.
    void finish(DisconnectCause cause, std::string detail) {
        if (finished_) {
            return;
        }
        finished_ = true;
        open_ = false;
        beast::error_code ignore;
        beast::get_lowest_layer(ws_).socket().close(ignore);
        LinkEvent closed;
        closed.kind = LinkEvent::Kind::Closed;
        closed.cause = cause;
        closed.detail = std::move(detail);
        report_(std::move(closed));
    }

    // Declared before ws_, so it is destroyed after the stream that refers to it.
    std::shared_ptr<void> keep_;
    Report report_;
    Url url_;
    ConnectSettings settings_;
    Ws ws_;
    // Built from ws_'s executor, so it must stay below ws_.
    tcp::resolver resolver_;
    beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool finished_ = false;
};

} // namespace

RoomLink::RoomLink() : io_(std::make_unique<Io>()) {}

RoomLink::~RoomLink() {
    // stop() makes run() return without waiting for a close handshake. The join must come before
    // session_ is released and the members go, because handlers on that thread use both through
    // this.
    io_->io.stop();
    if (io_->thread.joinable()) {
        io_->thread.join();
    }
    session_.reset();
}

void RoomLink::push(LinkEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<LinkEvent> RoomLink::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LinkEvent> out;
    // Swapping keeps the lock short and hands over the events in arrival order, leaving the queue
    // empty.
    out.swap(events_);
    return out;
}

int RoomLink::open(const ConnectSettings& settings) {
    int generation = ++generation_;
    // The thread starts with the first connection, so a game that never goes
    // online never runs it.
    if (!io_->thread.joinable()) {
        io_->thread = std::thread([io = io_.get()] { io->io.run(); });
    }
    // Parsing and session creation are posted so that session_ is touched on one thread only. A
    // bad address therefore also arrives as an event, after open() has returned.
    asio::post(io_->io, [this, settings, generation]() mutable {
        // The number is captured by value. If the first open() got 1 and a second got 2, a late
        // Closed from the first session still carries 1, and the caller can tell them apart.
        auto report = [this, generation](LinkEvent e) {
            e.generation = generation;
            push(std::move(e));
        };
        auto url = parseUrl(settings.serverUrl);
        if (!url) {
            LinkEvent closed;
            closed.kind = LinkEvent::Kind::Closed;
            closed.cause = DisconnectCause::ConnectFailed;
            closed.detail = "not a ws:// or wss:// address: " + settings.serverUrl;
            report(std::move(closed));
            return;
        }
        if (url->tls) {
            using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
            auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
            tls->set_default_verify_paths();
            if (!settings.caFile.empty()) {
                beast::error_code ec;
                tls->load_verify_file(settings.caFile, ec);
            }
            tls->set_verify_mode(asio::ssl::verify_peer);
            // The context is passed twice: as the shared pointer that keeps it alive, and as the
            // reference the stream is built on.
            auto s = std::make_shared<LinkSession<Ws>>(tls, report, *url, settings, io_->io, *tls);
            // This drops the link's hold on an earlier session, which lives on through its pending
            // handlers until they finish.
            session_ = s;
            s->start();
        } else {
            using Ws = websocket::stream<beast::tcp_stream>;
            auto s = std::make_shared<LinkSession<Ws>>(nullptr, report, *url, settings, io_->io);
            session_ = s;
            s->start();
        }
    });
    return generation;
}

void RoomLink::send(std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    asio::post(io_->io, [this, shared] {
        if (session_) {
            session_->send(shared);
        }
    });
}

void RoomLink::close() {
    asio::post(io_->io, [this] {
        if (session_) {
            session_->close();
        }
    });
}

} // namespace tavrin::room
