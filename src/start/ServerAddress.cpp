// Server address checks.
#include "start/ServerAddress.h"

#include <cctype>

namespace tavrin::start {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool validHostName(std::string_view h) {
    if (h.empty() || h.size() > 253) return false;
    if (h.front() == '-' || h.front() == '.' || h.back() == '-' || h.back() == '.') return false;
    char previous = 0;
    for (char c : h) {
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        if (!allowed || (c == '.' && previous == '.')) return false;
        previous = c;
    }
    return true;
}

// Counts colons instead of parsing the groups: "[::1]" has two and passes, "[1234]" has none and
// is refused.
bool validBracketedV6(std::string_view h) {
    if (h.size() < 4 || h.front() != '[' || h.back() != ']') return false;
    int colons = 0;
    for (char c : h.substr(1, h.size() - 2)) {
        if (c == ':') ++colons;
        else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.') return false;
    }
    return colons >= 2;
}

} // namespace

ServerAddressCheck checkServerAddress(std::string_view host, std::string_view port) {
    ServerAddressCheck r;
    host = trim(host);
    port = trim(port);
    if (!validHostName(host) && !validBracketedV6(host)) {
        r.problem = "server bad host";
        return r;
    }
    long value = 0;
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
        else value = value * 10 + (c - '0');
    }
    if (!digits || value < 1 || value > 65535) {
        r.problem = "server bad port";
        return r;
    }
    r.ok = true;
    // The port is written from its number, so leading zeros go: "07350" becomes ":7350".
    r.url = "ws://" + std::string(host) + ":" + std::to_string(value);
    return r;
}

HostAndPort splitServerUrl(std::string_view url) {
    for (std::string_view scheme : {"ws://", "wss://"}) {
        if (url.substr(0, scheme.size()) != scheme) continue;
        std::string_view rest = url.substr(scheme.size());
        if (const auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
        // The last colon is the split, so those inside brackets stay with the host: "[::1]:7350"
        // gives "[::1]" and "7350". A rest ending in ']' has no port.
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos || colon == 0 || rest.back() == ']') return {};
        return {std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1))};
    }
    return {};
}

} // namespace tavrin::start
