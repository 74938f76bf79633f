// The local stand-in for the maker's update server and the public face
// server: a small HTTP server that answers the three catalogue paths from an
// update folder and face pictures from a faces folder, and nothing else.
// It only ever opens files whose names it chose or validated itself, so no
// request can reach outside its two folders.
//
// The core is event-driven (Boost.Beast over Asio): a connection costs a
// socket and a buffer, not a thread, so clients that send slowly, hold
// connections open or arrive by the thousand never stop it serving the rest.
// Every request must arrive whole within the read timeout (counted from its
// first byte or from the end of the previous answer, not reset per byte), an
// answer must be taken within the write timeout, and each address may hold a
// bounded number of connections; beyond that, or beyond the total bound, a
// new connection is closed at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin::contentd {

struct ServerOptions {
    std::filesystem::path root;  // qalvo20Version.txt, players20.db, info20.db
    std::filesystem::path faces; // one file per FACE name
    std::string host = "127.0.0.1";
    int port = 0; // 0 picks a free port; read it back with port()
    // A whole request (or the idle time before the next one on a kept-alive
    // connection) within this; a slow or silent client is then dropped.
    std::chrono::milliseconds readTimeout{5000};
    // Time for a client to take a whole answer (a catalogue is megabytes).
    std::chrono::milliseconds writeTimeout{60000};
    // Open connections per client address, and in all. A screen of cards asks
    // for a few dozen faces at once; two game windows on one machine share an
    // address.
    std::size_t maxPerAddress = 256;
    std::size_t maxConnections = 10000;
    int threads = 2; // threads running the event loop
    bool logRequests = true; // a log line per request (off for load runs)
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

    // Binds and starts serving on background threads. False (with a log
    // line) when the address cannot be bound.
    bool start();
    void stop();
    int port() const;
    // Connections open now (tests).
    std::size_t openConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace tavrin::contentd
