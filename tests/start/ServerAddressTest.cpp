// The room server a player names in the settings: what is taken, what is
// refused, and the address read back for the panel.
#include "start/ServerAddress.h"

#include <gtest/gtest.h>

using namespace tavrin::start;

TEST(ServerAddress, HostsAndPortsTakenAndRefused) {
    struct Case {
        const char* host;
        const char* port;
        const char* url;     // when taken
        const char* problem; // when refused
    } cases[] = {
        {"play.example.org", "7350", "ws://play.example.org:7350", ""},
        {"  192.168.1.20 ", " 7350 ", "ws://192.168.1.20:7350", ""},
        {"localhost", "1", "ws://localhost:1", ""},
        {"[::1]", "65535", "ws://[::1]:65535", ""},
        {"host", "007350", "", "server bad port"},
        {"", "7350", "", "server bad host"},
        {"ws://play.example.org", "7350", "", "server bad host"},
        {"play.example.org/x", "7350", "", "server bad host"},
        {"play example.org", "7350", "", "server bad host"},
        {"-play.org", "7350", "", "server bad host"},
        {"play..org", "7350", "", "server bad host"},
        {"[zz::1]", "7350", "", "server bad host"},
        {"host", "0", "", "server bad port"},
        {"host", "65536", "", "server bad port"},
        {"host", "", "", "server bad port"},
        {"host", "73a0", "", "server bad port"},
        {"host", "-7350", "", "server bad port"},
    };
    for (const auto& c : cases) {
        // Spaces around either text are dropped, and the port must be 1 to 65535 in plain digits:
        // "007350" is refused although its number is in range.
        const auto r = checkServerAddress(c.host, c.port);
        // An empty url marks a row to be refused; std::string makes this compare characters, not
        // pointers.
        EXPECT_EQ(r.ok, std::string(c.url) != "") << c.host << " " << c.port;
        EXPECT_EQ(r.url, c.url) << c.host << " " << c.port;
        EXPECT_EQ(r.problem, c.problem) << c.host << " " << c.port;
    }
}

TEST(ServerAddress, TheCurrentAddressIsSplitForThePanel) {
    struct Case {
        const char* url;
        const char* host;
        const char* port;
    } cases[] = {
        {"ws://127.0.0.1:7350", "127.0.0.1", "7350"},
        {"wss://play.example.org:443/rooms", "play.example.org", "443"},
        {"ws://[::1]:7350", "[::1]", "7350"},
        {"ws://[::1]", "", ""},
        {"http://host:80", "", ""},
        {"ws://host", "", ""},
    };
    for (const auto& c : cases) {
        // Both parts come back empty when the scheme is neither ws nor wss or the port is missing.
        // Colons inside [::1] are not taken for the port's separator.
        const auto r = splitServerUrl(c.url);
        EXPECT_EQ(r.host, c.host) << c.url;
        EXPECT_EQ(r.port, c.port) << c.url;
    }
}
