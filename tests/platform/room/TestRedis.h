// A redis-server of the test's own on a free loopback port, with nothing
// saved to disk; stopped (and startable again on the same port) by the test.
// Tests skip, saying why, where redis-server is not installed.
#pragma once

#include <boost/asio.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tavrin::roomtest {

class TestRedis {
public:
    static bool installed() { return std::system("command -v redis-server >/dev/null 2>&1") == 0; }

    TestRedis() {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        port_ = probe.local_endpoint().port();
        probe.close();
        start();
    }
    ~TestRedis() { stop(); }

    // Starts it and waits until it takes connections (up to 5 s).
    void start() {
        std::string port = std::to_string(port_);
        pid_ = fork();
        if (pid_ == 0) {
            execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
                   "--save", "", "--appendonly", "no", "--loglevel", "warning",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket s(io);
            boost::system::error_code ec;
            s.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ec);
            if (!ec) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    // Freezes it (it holds its connections and answers nothing) and thaws it.
    void pause() {
        if (pid_ > 0) {
            kill(pid_, SIGSTOP);
        }
    }
    void resume() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
        }
    }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

} // namespace tavrin::roomtest
