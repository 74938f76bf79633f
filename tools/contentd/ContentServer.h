// The local stand-in for the maker's update server and the public face
// server: a small HTTP server that answers the three catalogue paths from an
// update folder and face pictures from a faces folder, and nothing else.
// It only ever opens files whose names it chose or validated itself, so no
// request can reach outside its two folders.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace tavrin::contentd {

struct ServerOptions {
    std::filesystem::path root;  // qalvo20Version.txt, players20.db, info20.db
    std::filesystem::path faces; // one file per FACE name
    std::string host = "127.0.0.1";
    int port = 0; // 0 picks a free port; read it back with port()
};

// True for a FACE name the server may open: 1 to 128 characters of letters,
// digits, '.', '_' and '-', not starting with '.'. Anything else (slashes,
// "..", empty, control bytes) can only be a probe and is answered with 404.
bool isValidFaceName(std::string_view name);

class ContentServer {
public:
    explicit ContentServer(ServerOptions options);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Binds and starts serving on a background thread. False (with a log
    // line) when the address cannot be bound.
    bool start();
    // Serves on the calling thread until stop() is called from elsewhere.
    bool run();
    void stop();
    int port() const { return port_; }

private:
    bool bind();
    ServerOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace tavrin::contentd
