// WebSocket transport of the room server over Boost.Beast. One Session per
// socket: it reads one message at a time into the hub and writes the hub's
// output from a queue, so a slow reader costs memory only up to the queue
// limit before it is dropped.
#include <utility>

#include "Server.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <optional>
#include <stdexcept>

namespace tavrin::roomd {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    Impl(asio::io_context& io, ServerOptions opts)
        : io(io), options(std::move(opts)), hub(options.limits, options.appKey), acceptor(io),
          sweepTimer(io), guardTimer(io) {}

    void accept();
    void sweep();

    asio::io_context& io;
    ServerOptions options;
    Hub hub;
    tcp::acceptor acceptor;
    asio::steady_timer sweepTimer;
    asio::steady_timer guardTimer;
    std::optional<asio::ssl::context> tls;
    bool stopping = false;
    int liveSessions = 0;
    Clock::time_point stopDeadline;

    void waitForSessions();
};

namespace {

template <class Next>
class Session : public Peer, public std::enable_shared_from_this<Session<Next>> {
public:
    Session(std::shared_ptr<Server::Impl> server, Next&& next, std::string address)
        : server_(std::move(server)), ws_(std::move(next)), address_(std::move(address)) {
        ++server_->liveSessions;
    }
    ~Session() override { --server_->liveSessions; }

    // Runs the TLS handshake when there is one, then the WebSocket handshake.
    void start() {
        if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
            acceptWebSocket();
        } else {
            beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
            ws_.next_layer().async_handshake(
                asio::ssl::stream_base::server,
                [self = this->shared_from_this()](beast::error_code ec) {
                    if (!ec) {
                        self->acceptWebSocket();
                    }
                });
        }
    }

    void send(const std::shared_ptr<const std::string>& text) override {
        if (closing_) {
            return;
        }
        queued_ += text->size();
        queue_.push_back(text);
        if (queued_ > server_->options.limits.maxQueuedBytes && conn_ != nullptr) {
            // Dropped outside the hub's call that is sending to us.
            asio::post(server_->io, [self = this->shared_from_this()] {
                if (self->conn_ != nullptr) {
                    self->server_->hub.expel(self->conn_, "kicked:slowReader");
                }
            });
            return;
        }
        if (!writing_) {
            writeNext();
        }
    }

    void close(const std::string& reason) override {
        conn_ = nullptr;
        if (closing_) {
            return;
        }
        closing_ = true;
        closeReason_ = reason;
        if (reason == "kicked:slowReader") {
            queue_.clear();
            queued_ = 0;
        }
        if (!writing_) {
            writeNext();
        }
    }

private:
    void acceptWebSocket() {
        // The WebSocket layer's own timeouts take over from the stream's.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(5);
        timeouts.idle_timeout = std::chrono::milliseconds(server_->options.idleTimeoutMs);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        // Messages a little over the limit are read whole so the hub can close
        // with its reason while the client still listens; past this hard cap the
        // WebSocket layer itself refuses with close code 1009.
        ws_.read_message_max(server_->options.limits.maxMessageBytes * 8);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(beast::http::field::server, "tavrin-roomd");
        }));
        ws_.async_accept([self = this->shared_from_this()](beast::error_code ec) {
            if (ec) {
                return;
            }
            self->ws_.text(true);
            self->conn_ = self->server_->hub.open(self.get(), self->address_);
            self->read();
        });
    }

    void read() {
        ws_.async_read(
            buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    if (self->conn_ != nullptr) {
                        Connection* c = self->conn_;
                        self->conn_ = nullptr;
                        self->closing_ = true;
                        self->server_->hub.closed(c);
                    }
                    return;
                }
                if (self->conn_ != nullptr) {
                    auto data = self->buffer_.cdata();
                    self->server_->hub.receive(
                        self->conn_,
                        std::string_view(static_cast<const char*>(data.data()), data.size()));
                }
                self->buffer_.consume(self->buffer_.size());
                // Reading goes on after a kick so the close handshake can finish.
                self->read();
            });
    }

    void writeNext() {
        if (queue_.empty()) {
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                writing_ = true;
                websocket::close_reason why(closeReason_ == "serverShutdown"
                                                ? websocket::close_code::going_away
                                                : websocket::close_code::policy_error,
                                            closeReason_);
                ws_.async_close(why, [self = this->shared_from_this()](beast::error_code) {
                    self->writing_ = false;
                });
            }
            return;
        }
        writing_ = true;
        auto text = queue_.front();
        ws_.async_write(asio::buffer(*text),
                        [self = this->shared_from_this(), text](beast::error_code ec, std::size_t) {
                            self->writing_ = false;
                            self->queued_ -= std::min(self->queued_, text->size());
                            if (!self->queue_.empty()) {
                                self->queue_.pop_front();
                            }
                            if (ec) {
                                self->queue_.clear();
                                self->queued_ = 0;
                                return; // the read side reports the loss
                            }
                            self->writeNext();
                        });
    }

    std::shared_ptr<Server::Impl> server_;
    websocket::stream<Next> ws_;
    std::string address_;
    beast::flat_buffer buffer_;
    Connection* conn_ = nullptr;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queued_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    std::string closeReason_;
};

} // namespace

void Server::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!self->stopping && ec != asio::error::operation_aborted) {
                self->accept(); // a failed accept (out of descriptors) must not stop the server
            }
            return;
        }
        beast::error_code addrEc;
        auto remote = socket.remote_endpoint(addrEc);
        std::string address = addrEc ? std::string("?") : remote.address().to_string();
        socket.set_option(tcp::no_delay(true), addrEc);
        if (self->tls) {
            using Tls = beast::ssl_stream<beast::tcp_stream>;
            auto s = std::make_shared<Session<Tls>>(
                self, Tls(beast::tcp_stream(std::move(socket)), *self->tls), std::move(address));
            s->start();
        } else {
            auto s = std::make_shared<Session<beast::tcp_stream>>(
                self, beast::tcp_stream(std::move(socket)), std::move(address));
            s->start();
        }
        self->accept();
    });
}

void Server::Impl::sweep() {
    sweepTimer.expires_after(std::chrono::milliseconds(100));
    sweepTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->stopping) {
            return;
        }
        self->hub.sweep();
        self->sweep();
    });
}

Server::Server(asio::io_context& io, ServerOptions options)
    : impl_(std::make_shared<Impl>(io, std::move(options))) {}

Server::~Server() = default;

Hub& Server::hub() {
    return impl_->hub;
}

std::uint16_t Server::start() {
    auto& o = impl_->options;
    if (!o.tlsCertFile.empty() || !o.tlsKeyFile.empty()) {
        if (o.tlsCertFile.empty() || o.tlsKeyFile.empty()) {
            throw std::runtime_error("TLS needs both a certificate and a key file");
        }
        impl_->tls.emplace(asio::ssl::context::tls_server);
        impl_->tls->set_options(asio::ssl::context::default_workarounds |
                                asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                                asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        beast::error_code ec;
        impl_->tls->use_certificate_chain_file(o.tlsCertFile, ec);
        if (!ec) {
            impl_->tls->use_private_key_file(o.tlsKeyFile, asio::ssl::context::pem, ec);
        }
        if (ec) {
            throw std::runtime_error("cannot read the TLS certificate or key: " + ec.message());
        }
    }
    beast::error_code ec;
    auto address = asio::ip::make_address(o.bindAddress, ec);
    if (ec) {
        throw std::runtime_error("not an address: " + o.bindAddress);
    }
    tcp::endpoint endpoint(address, o.port);
    auto& acc = impl_->acceptor;
    acc.open(endpoint.protocol(), ec);
    if (!ec) {
        acc.set_option(asio::socket_base::reuse_address(true), ec);
        acc.bind(endpoint, ec);
    }
    if (!ec) {
        acc.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        throw std::runtime_error("cannot listen on " + o.bindAddress + ":" +
                                 std::to_string(o.port) + ": " + ec.message());
    }
    impl_->accept();
    impl_->sweep();
    return acc.local_endpoint().port();
}

void Server::shutdown() {
    asio::post(impl_->io, [impl = impl_] {
        if (impl->stopping) {
            return;
        }
        impl->stopping = true;
        beast::error_code ec;
        impl->acceptor.close(ec);
        impl->sweepTimer.cancel();
        impl->hub.shutdown();
        impl->stopDeadline = Clock::now() + std::chrono::seconds(3);
        impl->waitForSessions();
    });
}

// Closes that get no answer must not keep the process alive past the deadline.
void Server::Impl::waitForSessions() {
    if (liveSessions == 0 || Clock::now() >= stopDeadline) {
        io.stop();
        return;
    }
    guardTimer.expires_after(std::chrono::milliseconds(20));
    guardTimer.async_wait([self = shared_from_this()](beast::error_code e) {
        if (!e) {
            self->waitForSessions();
        }
    });
}

} // namespace tavrin::roomd
