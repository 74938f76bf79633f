// The start-up decisions as plain rules: reading the update server's version
// file, whether a catalogue download is wanted, and which club names are
// accepted.
#pragma once

#include <optional>
#include <string_view>

namespace tavrin::start {

struct VersionFile {
    int onlineVersion = 0;
    int lowestAppVersion = 0;
};

// "ONLINE:LOWEST" with optional further ":"-separated fields (ignored) and
// surrounding white space (a trailing newline). Nothing for anything else:
// missing fields, signs, non-digits, an online version outside
// 1..data::kMaxCatalogueVersion or a lowest version above it (such a file
// would block every later update and packaged reinstall).
std::optional<VersionFile> parseVersionFile(std::string_view text);

// Wanted when the stored catalogue and the application are both older than
// the online catalogue and the application is new enough to use it.
bool updateWanted(int storedVersion, int appVersion, const VersionFile& file);

// A club name is refused when empty or made of spaces only.
bool clubNameAcceptable(std::string_view name);

} // namespace tavrin::start
