// Where files live. The packaged folder is read-only (catalogue copies,
// pictures, sounds, layouts, texts); the data folder is the player's own
// (installed databases, preferences, achievements, screenshots).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::paths {

// The packaged folder: set explicitly, else $TAVRIN_ASSETS, else
// packagedNear(executableDir()).
std::filesystem::path packaged();
void setPackaged(const std::filesystem::path& dir);

// Where the packaged folder is for a game in `exeDir`: "assets" beside it (the
// build folder), else "assets" beside its parent (tests live one folder below
// the game), else the install prefix's "share/games/tavrin/assets" (the game
// installed in PREFIX/games). When none exists, the first, so the error
// that follows names the build folder's path.
std::filesystem::path packagedNear(const std::filesystem::path& exeDir);

// The data folder: set explicitly (--data-dir), else $XDG_DATA_HOME/tavrin,
// else ~/.local/share/tavrin. Created on first use.
std::filesystem::path data();
void setData(const std::filesystem::path& dir);

// The state folder (logs): set explicitly, else $XDG_STATE_HOME/tavrin, else
// ~/.local/state/tavrin. Created on first use.
std::filesystem::path state();
void setState(const std::filesystem::path& dir);

// An XDG base folder of the game: the variable's value + "tavrin" when it is
// set, else HOME/`homeRelative`/"tavrin", else `fallback` as it stands.
std::filesystem::path xdgFolder(const char* variable, const char* home,
                                const std::filesystem::path& homeRelative,
                                const std::filesystem::path& fallback);

// The folder of the running executable.
std::filesystem::path executableDir();

// Writes bytes to a file atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target. On failure the
// target is untouched, the temporary file is removed and false is returned.
bool writeFileAtomic(const std::filesystem::path& target, const void* data, std::size_t size);

// Flushes a file or a folder (its entries: names created, renamed or
// removed in it) to the disk, so a power cut after the call cannot lose or
// tear it. False, with a log line, when it cannot be opened or flushed.
bool syncToDisk(const std::filesystem::path& fileOrFolder);

// Removes the temporary files that interrupted writes leave in `folder` (not
// below it): "NAME.tmpDIGITS" of writeFileAtomic, "NAME.prev.tmp" of the
// preference store and "NAME.download-DIGITS" of a checked download. Only
// safe while no other process writes there (the caller holds the folder's
// lock). Each removal is logged; returns the names removed. SQLite's own
// "-journal" files are never touched: they finish an interrupted commit.
std::vector<std::string> removeLeftoverTemporaries(const std::filesystem::path& folder);

// Where an unusable file is kept beside itself: "<file>.<mark>-YYYYMMDD-HHMMSS"
// (the calendar's local time), with "-2", "-3" ... when that name is taken.
std::filesystem::path datedAside(const std::filesystem::path& file, std::string_view mark);

// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& file, std::string& out);

} // namespace tavrin::paths
