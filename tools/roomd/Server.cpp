// WebSocket transport of the room server over Boost.Beast. One Session per
// socket: it reads one message at a time into the hub and writes the hub's
// output from a queue, so a slow reader costs memory only up to the queue
// limit before it is dropped. What is queued leaves in one gathered write
// (a writev of every queued message's frame), not one write per message. Every accepted socket counts against its
// address until it is closed, and a closed connection's socket is shut
// after a short grace whatever the client does.
#include <utility>

#include "Server.h"

#include "ShardedDirectory.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrin::roomd {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    Impl(asio::io_context& io, ServerOptions opts)
        : io(io), options(std::move(opts)), hub(options.limits, options.appKey), acceptor(io),
          sweepTimer(io), guardTimer(io), acceptPause(io) {}
    ~Impl() {
        if (reserveFd >= 0) {
            ::close(reserveFd);
        }
    }

    void accept();
    void backOff();
    void sweep();

    asio::io_context& io;
    ServerOptions options;
    Hub hub;
    tcp::acceptor acceptor;
    asio::steady_timer sweepTimer;
    asio::steady_timer guardTimer;
    asio::steady_timer acceptPause;
    std::optional<asio::ssl::context> tls;
    std::unique_ptr<ShardedDirectory> directory;
    bool stopping = false;
    int liveSessions = 0;
    Clock::time_point stopDeadline;
    // Held open so that, out of descriptors, one can be freed to take a
    // waiting client off the queue and close it.
    int reserveFd = -1;
    std::atomic<std::uint64_t> acceptFailures{0};
    std::atomic<std::uint64_t> acceptPauses{0};
    Clock::time_point lastBackOffLog;
    int sweepsSinceTrim = 0;
    std::size_t memoryPeak = 0;

    void waitForSessions();
};

namespace {

// The stream under the WebSocket layer. Every write on it goes whole and one
// at a time, so the WebSocket layer's own frames (pings, pongs, the close)
// and the session's gathered data frames never interleave on the wire: a
// write that finds another on its way waits for it.
template <class Next>
class WriteGate {
public:
    using executor_type = typename Next::executor_type;

    explicit WriteGate(Next&& next) : next_(std::move(next)) {}

    executor_type get_executor() { return next_.get_executor(); }
    Next& next_layer() { return next_; }
    const Next& next_layer() const { return next_; }

    template <class Buffers, class Handler>
    auto async_read_some(const Buffers& buffers, Handler&& handler) {
        return next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    // Writes all of the buffers (a write "some" that is always all of them).
    template <class Buffers, class Handler>
    auto async_write_some(const Buffers& buffers, Handler&& handler) {
        return asio::async_compose<Handler, void(beast::error_code, std::size_t)>(
            WriteOp<Buffers>{*this, buffers}, handler, next_);
    }

private:
    struct Waiter {
        virtual ~Waiter() = default;
        virtual void resume() = 0;
    };
    template <class Self>
    struct Waiting final : Waiter {
        explicit Waiting(Self&& s) : self(std::move(s)) {}
        void resume() override { self(); }
        Self self;
    };

    template <class Buffers>
    struct WriteOp {
        WriteGate& gate;
        Buffers buffers;
        bool writing = false;

        template <class Self>
        void operator()(Self& self, beast::error_code ec = {}, std::size_t n = 0) {
            if (!writing) {
                if (gate.busy_) {
                    gate.waiting_.push_back(std::make_unique<Waiting<Self>>(std::move(self)));
                    return;
                }
                gate.busy_ = true;
                writing = true;
                asio::async_write(gate.next_, buffers, std::move(self));
                return;
            }
            gate.busy_ = false;
            if (!gate.waiting_.empty()) {
                auto next = std::move(gate.waiting_.front());
                gate.waiting_.erase(gate.waiting_.begin());
                next->resume();
            }
            self.complete(ec, n);
        }
    };

    Next next_;
    bool busy_ = false;
    // At most the WebSocket layer's one write and the session's one: a
    // vector, which unlike a deque costs a connection nothing while empty.
    std::vector<std::unique_ptr<Waiter>> waiting_;
};

// The WebSocket layer ends a connection on the stream under the gate.
template <class Next>
void teardown(beast::role_type role, WriteGate<Next>& stream, beast::error_code& ec) {
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(beast::role_type role, WriteGate<Next>& stream, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

// The header of a server's frame holding one whole text message (servers
// send unmasked frames). Returns its length.
std::size_t textFrameHeader(std::size_t size, std::array<unsigned char, 10>& out) {
    out[0] = 0x81; // final fragment, text
    if (size < 126) {
        out[1] = static_cast<unsigned char>(size);
        return 2;
    }
    if (size <= 0xffff) {
        out[1] = 126;
        out[2] = static_cast<unsigned char>(size >> 8);
        out[3] = static_cast<unsigned char>(size);
        return 4;
    }
    out[1] = 127;
    for (int i = 0; i < 8; ++i) {
        out[2 + i] = static_cast<unsigned char>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
    }
    return 10;
}

template <class Next>
class Session : public Peer, public std::enable_shared_from_this<Session<Next>> {
public:
    Session(std::shared_ptr<Server::Impl> server, Next&& next, std::string address,
            std::string rejectReason)
        : server_(std::move(server)), ws_(std::move(next)), address_(std::move(address)),
          rejectReason_(std::move(rejectReason)), grace_(server_->io) {
        ++server_->liveSessions;
    }
    // The socket closes with the stream; only now does it stop counting
    // against its address.
    ~Session() override {
        --server_->liveSessions;
        server_->hub.addTransportBytes(-static_cast<std::ptrdiff_t>(queued_));
        server_->hub.release(address_);
    }

    // Runs the TLS handshake when there is one, then the WebSocket handshake.
    void start() {
        if constexpr (std::is_same_v<Next, beast::tcp_stream>) {
            acceptWebSocket();
        } else {
            beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
            ws_.next_layer().next_layer().async_handshake(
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
        server_->hub.addTransportBytes(static_cast<std::ptrdiff_t>(text->size()));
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
        // The write starts once the hub's call that sends this is over, so
        // what that call sends to us (a join is about seven messages) leaves
        // in one write.
        if (!writing_ && !flushPosted_) {
            flushPosted_ = true;
            asio::post(server_->io, [self = this->shared_from_this()] {
                self->flushPosted_ = false;
                if (!self->writing_) {
                    self->writeNext();
                }
            });
        }
    }

    // Sends the close frame with the reason once the output before it is
    // written, and shuts the socket after the grace whatever the client does,
    // so a kicked client holds nothing for long.
    void close(const std::string& reason) override {
        conn_ = nullptr;
        if (closing_) {
            return;
        }
        closing_ = true;
        closeReason_ = reason;
        if (reason == "kicked:slowReader") {
            dropQueue(); // it would never read it
        }
        grace_.expires_after(std::chrono::milliseconds(server_->options.limits.closeGraceMs));
        grace_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) {
                self->shut();
            }
        });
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
        // The message size limit is kept by read() itself, so an oversized
        // message ends in a close with its reason rather than a torn socket.
        ws_.read_message_max(0);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(beast::http::field::server, "tavrin-roomd");
        }));
        ws_.async_accept([self = this->shared_from_this()](beast::error_code ec) {
            if (ec) {
                return;
            }
            self->ws_.text(true);
            if (!self->rejectReason_.empty()) {
                self->close(self->rejectReason_);
            } else {
                self->conn_ = self->server_->hub.open(self.get(), self->address_);
            }
            self->read();
        });
    }

    void read() {
        const std::size_t limit = server_->options.limits.maxMessageBytes;
        ws_.async_read_some(
            buffer_, limit + 1,
            [self = this->shared_from_this(), limit](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->ended();
                    return;
                }
                auto& buffer = self->buffer_;
                if (self->closing_) {
                    // Reading goes on after a close so the close handshake can
                    // finish; what comes meanwhile is dropped, up to a bound.
                    self->drained_ += buffer.size();
                    buffer.consume(buffer.size());
                    if (self->drained_ > self->server_->options.limits.maxDrainBytes) {
                        self->shut();
                        return;
                    }
                } else if (buffer.size() > limit) {
                    buffer.consume(buffer.size());
                    if (self->conn_ != nullptr) {
                        self->server_->hub.expel(self->conn_, "kicked:messageTooBig");
                    }
                } else if (self->ws_.is_message_done()) {
                    if (self->conn_ != nullptr) {
                        auto data = buffer.cdata();
                        self->server_->hub.receive(
                            self->conn_,
                            std::string_view(static_cast<const char*>(data.data()), data.size()));
                    }
                    buffer.consume(buffer.size());
                }
                self->read();
            });
    }

    // The connection is over (closed by either side, lost or shut).
    void ended() {
        closing_ = true;
        grace_.cancel();
        dropQueue();
        if (conn_ != nullptr) {
            Connection* c = conn_;
            conn_ = nullptr;
            server_->hub.closed(c);
        }
    }

    void shut() {
        beast::error_code ignore;
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.shutdown(tcp::socket::shutdown_both, ignore);
        socket.close(ignore);
    }

    void dropQueue() {
        // A write in progress still refers to its batch; its completion
        // counts nothing off any more.
        server_->hub.addTransportBytes(-static_cast<std::ptrdiff_t>(queued_));
        queued_ = 0;
        batchBytes_ = 0;
        queue_.clear();
    }

    void writeNext() {
        if (queue_.empty()) {
            if (closing_ && !closeSent_) {
                closeSent_ = true;
                writing_ = true;
                auto code = closeReason_ == "serverShutdown"         ? websocket::close_code::going_away
                            : closeReason_ == "kicked:messageTooBig" ? websocket::close_code::too_big
                                                                     : websocket::close_code::policy_error;
                ws_.async_close(websocket::close_reason(code, closeReason_),
                                [self = this->shared_from_this()](beast::error_code) {
                                    self->writing_ = false;
                                });
            }
            return;
        }
        if (!ws_.is_open()) {
            dropQueue(); // the close handshake has begun: nothing more goes out
            return;
        }
        // Every queued message (up to a bound) as one frame each, written in
        // one go: header, text, header, text...
        writing_ = true;
        const std::size_t count = std::min(queue_.size(), kMaxBatch);
        batch_.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
        heads_.resize(count);
        buffers_.clear();
        batchBytes_ = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& text = *batch_[i];
            buffers_.emplace_back(heads_[i].data(), textFrameHeader(text.size(), heads_[i]));
            buffers_.emplace_back(text.data(), text.size());
            batchBytes_ += text.size();
        }
        ws_.next_layer().async_write_some(
            buffers_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                self->writing_ = false;
                self->queued_ -= self->batchBytes_;
                self->server_->hub.addTransportBytes(-static_cast<std::ptrdiff_t>(self->batchBytes_));
                self->batchBytes_ = 0;
                self->batch_.clear();
                if (self->batch_.capacity() > 16) {
                    // A long batch's room goes back; most connections never need it.
                    std::vector<std::shared_ptr<const std::string>>().swap(self->batch_);
                    std::vector<std::array<unsigned char, 10>>().swap(self->heads_);
                    std::vector<asio::const_buffer>().swap(self->buffers_);
                }
                if (ec) {
                    self->dropQueue();
                    return; // the read side reports the loss
                }
                self->writeNext();
            });
    }

    static constexpr std::size_t kMaxBatch = 256;

    std::shared_ptr<Server::Impl> server_;
    websocket::stream<WriteGate<Next>> ws_;
    std::string address_;
    std::string rejectReason_;
    asio::steady_timer grace_;
    beast::flat_buffer buffer_;
    Connection* conn_ = nullptr;
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queued_ = 0; // of queue_ and the batch on its way
    // The batch on its way, its frame headers and the buffers over both.
    std::vector<std::shared_ptr<const std::string>> batch_;
    std::vector<std::array<unsigned char, 10>> heads_;
    std::vector<asio::const_buffer> buffers_;
    std::size_t batchBytes_ = 0;
    bool flushPosted_ = false;
    std::size_t drained_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    std::string closeReason_;
};

bool outOfResources(const beast::error_code& ec) {
    return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
           ec == asio::error::no_memory || ec.value() == ENFILE;
}

} // namespace

void Server::Impl::accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (self->stopping || ec == asio::error::operation_aborted) {
                return;
            }
            if (outOfResources(ec)) {
                self->backOff();
            } else {
                self->accept(); // a client that gave up while queued, and the like
            }
            return;
        }
        beast::error_code addrEc;
        auto remote = socket.remote_endpoint(addrEc);
        std::string address = addrEc ? std::string("?") : remote.address().to_string();
        Admission admission = self->hub.admit(address);
        if (admission == Admission::Drop) {
            socket.close(addrEc);
            self->accept();
            return;
        }
        std::string reject = admission == Admission::Reject ? self->hub.rejectReason() : "";
        socket.set_option(tcp::no_delay(true), addrEc);
        if (self->tls) {
            using Tls = beast::ssl_stream<beast::tcp_stream>;
            auto s = std::make_shared<Session<Tls>>(
                self, Tls(beast::tcp_stream(std::move(socket)), *self->tls), std::move(address),
                std::move(reject));
            s->start();
        } else {
            auto s = std::make_shared<Session<beast::tcp_stream>>(
                self, beast::tcp_stream(std::move(socket)), std::move(address), std::move(reject));
            s->start();
        }
        self->accept();
    });
}

// Out of descriptors (or kernel memory), accepting again at once fails again
// at once: the loop would take the whole core while players wait. Instead
// the client at the head of the queue is taken with the reserve descriptor
// and closed (it hears at once that there is no place), and accepting rests
// a moment while closing connections give descriptors back.
void Server::Impl::backOff() {
    ++acceptFailures;
    if (reserveFd >= 0) {
        ::close(reserveFd);
        int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    auto now = Clock::now();
    if (now - lastBackOffLog > std::chrono::seconds(10)) {
        lastBackOffLog = now;
        std::fprintf(stderr, "tavrin-roomd: out of descriptors; accepting paused (%d open)\n",
                     liveSessions);
    }
    ++acceptPauses;
    acceptPause.expires_after(std::chrono::milliseconds(100));
    acceptPause.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec && !self->stopping) {
            self->accept();
        }
    });
}

void Server::Impl::sweep() {
    sweepTimer.expires_after(std::chrono::milliseconds(100));
    sweepTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->stopping) {
            return;
        }
        self->hub.sweep();
        if (self->directory) {
            self->directory->heartbeat();
        }
        // Freed rooms and connections stay with the allocator until it is told
        // to hand them back (48,000 expired rooms kept 400 MB resident); once
        // 16 MiB have been freed since the last time, at most every 5 s, it is.
        std::size_t inUse = self->hub.memoryInUse();
        self->memoryPeak = std::max(self->memoryPeak, inUse);
        if (++self->sweepsSinceTrim >= 50) {
            self->sweepsSinceTrim = 0;
            if (self->memoryPeak > inUse + 16 * 1024 * 1024) {
                ::malloc_trim(0);
                self->memoryPeak = inUse;
            }
        }
        self->sweep();
    });
}

Server::Server(asio::io_context& io, ServerOptions options)
    : impl_(std::make_shared<Impl>(io, std::move(options))) {}

Server::~Server() = default;

Hub& Server::hub() {
    return impl_->hub;
}

Server::AcceptStats Server::acceptStats() const {
    return {impl_->acceptFailures.load(), impl_->acceptPauses.load()};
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
    if (!o.tradeRecordsFile.empty()) {
        impl_->hub.keepTradeRecords(o.tradeRecordsFile);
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
    std::uint16_t port = acc.local_endpoint().port();
    if (!o.redisHost.empty()) {
        std::string reachAt = o.publicAddress.empty()
                                  ? (impl_->tls ? "wss://" : "ws://") + o.bindAddress + ":" +
                                        std::to_string(port)
                                  : o.publicAddress;
        std::string node = o.nodeId.empty() ? reachAt : o.nodeId;
        std::vector<std::pair<std::string, int>> shards{{o.redisHost, o.redisPort}};
        shards.insert(shards.end(), o.moreRedis.begin(), o.moreRedis.end());
        impl_->directory = std::make_unique<ShardedDirectory>(impl_->io, shards, node, reachAt);
        impl_->directory->setOnReconnect([impl = impl_.get()] { impl->hub.republishAll(); });
        impl_->hub.setDirectory(impl_->directory.get());
        impl_->directory->heartbeat();
    }
    impl_->reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    impl_->accept();
    impl_->sweep();
    return port;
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
        impl->acceptPause.cancel();
        impl->hub.shutdown();
        if (impl->directory) {
            impl->directory->leave();
        }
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
