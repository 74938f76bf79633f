// Writes a catalogue as the game's database files, from the shared schema.
#pragma once

#include <filesystem>

#include "Catalogue.h"
#include "SchemaFile.h"

namespace tavrin::content {

// The table the validator re-checks challenge witnesses from; it lives in
// "info20.db" next to the challenges and is never read by the game.
inline constexpr const char* kWitnessTable = "sbcwitness";

// Writes "info20.db" and "players20.db" into `dir` (created when missing),
// and an empty "saved20.db" when `withSaved`. Each file is written under a
// temporary name and renamed into place, so a failed run leaves the old files.
// Writes the update server's version file "qalvo20Version.txt": the online
// catalogue version, ":", the lowest application version that may use it.
void writeVersionFile(const std::filesystem::path& dir, int onlineVersion, int lowestAppVersion);

void writeDatabases(const Catalogue& cat, const SchemaFile& schema, const std::filesystem::path& dir,
                    bool withSaved);

} // namespace tavrin::content
