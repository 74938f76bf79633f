// The room client's connection: one WebSocket (ws:// or wss://) on a
// background thread. The main thread hands it text to send and takes the
// events it queued (opened, a message, closed with a cause). Internal to
// the room module.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/room/RoomClient.h"

namespace tavrin::room {

struct LinkEvent {
    enum class Kind { Opened, Message, Closed };
    Kind kind = Kind::Message;
    std::string text;                                        // Message
    DisconnectCause cause = DisconnectCause::ConnectionLost; // Closed
    std::string detail;                                      // Closed
    int generation = 0; // which open() it belongs to
};

class RoomLink {
public:
    RoomLink();
    ~RoomLink(); // drops any connection at once and joins the thread

    // Opens a connection; Opened or Closed(ConnectFailed) follows. Returns
    // the generation its events carry. Opening again while one is up (after
    // close()) is allowed: the old one's late events carry its own generation.
    int open(const ConnectSettings& settings);
    void send(std::string text);
    // Starts a close handshake; Closed(ClientRequest) follows.
    void close();

    std::vector<LinkEvent> take();

    struct Session;

private:
    void push(LinkEvent event);

    struct Io;
    std::unique_ptr<Io> io_;
    std::mutex mutex_;
    std::vector<LinkEvent> events_;
    std::shared_ptr<Session> session_; // touched on the I/O thread only
    int generation_ = 0;               // main thread
};

} // namespace tavrin::room
