// A bare room client of a loopback test, met as the game meets a player: its
// nickname and this build's version, its listener, then the test server's
// address and key. `beforeConnect` runs between the two (a trade session
// hooks into the client there).
#pragma once

#include "TestServer.h"
#include "data/DatabaseInstall.h"
#include "platform/core/Lifetime.h"
#include "platform/room/RoomClient.h"

#include <functional>
#include <string>

namespace tavrin::test {

inline void connectBare(room::RoomClient& client, room::RoomListener& listener, const Lifetime& lifetime,
                        const std::string& nickname, const std::string& url,
                        const std::function<void()>& beforeConnect = {}) {
    client.setNickname(nickname);
    client.setGameVersion(std::to_string(data::applicationVersion()));
    client.addListener(&listener, lifetime.ref());
    if (beforeConnect)
        beforeConnect();
    room::ConnectSettings s;
    s.serverUrl = url;
    s.appKey = roomtest::kTestAppKey;
    client.connect(s);
}

} // namespace tavrin::test
