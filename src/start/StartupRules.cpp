// Start-up rules; see StartupRules.h.
#include "start/StartupRules.h"

#include "data/DatabaseInstall.h"

#include <charconv>
#include <string>

namespace tavrin::start {

namespace {

// Decides from plain values whether a catalogue update applies and whether a club name will do.
// parseVersionFile reads the server's text field by field and returns nothing unless both versions
// are usable; updateWanted compares its result with the stored and application versions. Nothing
// here keeps state or touches a file.
std::string_view trim(std::string_view s) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool readField(std::string_view s, int& out) {
    s = trim(s);
    // from_chars would accept a minus sign, so the first character must be a digit.
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

std::optional<VersionFile> parseVersionFile(std::string_view text) {
    text = trim(text);
    auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    auto next = rest.find(':');
    VersionFile f;
    if (!readField(text.substr(0, colon), f.onlineVersion))
        return std::nullopt;
    // Without a second colon next is npos and the whole rest is read; "20:3:x" gives 20 and 3.
    if (!readField(rest.substr(0, next), f.lowestAppVersion))
        return std::nullopt;
    if (f.onlineVersion < 1 || f.onlineVersion > data::kMaxCatalogueVersion ||
        f.lowestAppVersion > data::kMaxCatalogueVersion)
        return std::nullopt;
    return f;
}

bool updateWanted(int storedVersion, int appVersion, const VersionFile& file) {
    // With 5 online and 4 as lowest, stored 3 and application 4 want the update; application 5 or
    // 3 does not.
    return storedVersion < file.onlineVersion && appVersion < file.onlineVersion &&
           appVersion >= file.lowestAppVersion;
}

bool clubNameAcceptable(std::string_view name) {
    return name.find_first_not_of(' ') != std::string_view::npos;
}

} // namespace tavrin::start
