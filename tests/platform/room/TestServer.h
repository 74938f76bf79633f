// A room server on an ephemeral loopback port, run on its own thread for
// the length of a test. Shared by the client and the server tests.
#pragma once

#include <utility>

#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>
#include <thread>

#include "Server.h"

namespace tavrin::roomtest {

inline constexpr const char* kTestAppKey = "test-app-key-7f3a";

class TestServer {
public:
    explicit TestServer(roomd::ServerOptions options = {}) {
        options.port = 0;
        if (options.appKey.empty()) {
            options.appKey = kTestAppKey;
        }
        server_ = std::make_unique<roomd::Server>(io_, options);
        port_ = server_->start();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~TestServer() { stop(); }

    // Closes every connection with "serverShutdown" and waits for the server to end.
    void stop() {
        if (thread_.joinable()) {
            server_->shutdown();
            thread_.join();
        }
    }

    std::uint16_t port() const { return port_; }
    // A node of the cluster sharing its rooms through Redis on this port.
    static roomd::ServerOptions node(std::uint16_t redisPort, const std::string& id,
                                     roomd::ServerOptions options = {}) {
        options.redisHost = "127.0.0.1";
        options.redisPort = redisPort;
        options.nodeId = id;
        return options;
    }
    roomd::Server::AcceptStats acceptStats() const { return server_->acceptStats(); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

private:
    boost::asio::io_context io_{1};
    std::unique_ptr<roomd::Server> server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace tavrin::roomtest
