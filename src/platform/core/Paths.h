// Where files live. The packaged folder is read-only (catalogue copies,
// pictures, sounds, layouts, texts); the data folder is the player's own
// (installed databases, preferences, achievements, screenshots).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::paths {

// The packaged folder: set explicitly, else $TAVRIN_ASSETS, else "assets"
// next to the running executable, else "assets" next to its parent folder
// (tests live one folder below the game).
std::filesystem::path packaged();
void setPackaged(const std::filesystem::path& dir);

// The data folder: set explicitly (--data-dir), else $XDG_DATA_HOME/tavrin,
// else ~/.local/share/tavrin. Created on first use.
std::filesystem::path data();
void setData(const std::filesystem::path& dir);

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
