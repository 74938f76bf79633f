// The room server a player names in the settings: a host and a port, checked
// as they are entered, and the "roomServer" address they make. Plain
// functions, no views.
#pragma once

#include <string>
#include <string_view>

namespace tavrin::start {

struct ServerAddressCheck {
    bool ok = false;
    std::string url;     // "ws://HOST:PORT" when ok
    std::string problem; // the text key that says what is wrong, when not
};

// A host is a name of letters, digits, '-' and '.' (no leading or trailing
// '-' or '.'), or an IPv6 address in brackets; surrounding spaces are
// ignored. A port is a whole number from 1 to 65535. Anything else (a
// scheme, a path, a space inside) is refused with "server bad host" or
// "server bad port".
ServerAddressCheck checkServerAddress(std::string_view host, std::string_view port);

// The host and port of a "ws://HOST:PORT" address (or "wss://"), for showing
// the current one; both empty when it is not of that form.
struct HostAndPort {
    std::string host;
    std::string port;
};
HostAndPort splitServerUrl(std::string_view url);

} // namespace tavrin::start
