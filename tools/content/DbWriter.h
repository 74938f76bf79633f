// Writes a catalogue as the game's database files, from the shared schema.
#pragma once

#include <filesystem>

#include "Catalogue.h"
#include "SchemaFile.h"
#include "Validator.h"

namespace tavrin::content {

// Writes "info20.db" and "players20.db" into `dir` (created when missing),
// and an empty "saved20.db" when `withSaved`. Each file is written under a
// temporary name and renamed into place, so a failed run leaves the old files.
// Writes the update server's version file "qalvo20Version.txt": the online
// catalogue version, ":", the lowest application version that may use it.
void writeVersionFile(const std::filesystem::path& dir, int onlineVersion, int lowestAppVersion);

void writeDatabases(const Catalogue& cat, const SchemaFile& schema, const std::filesystem::path& dir,
                    bool withSaved);

} // namespace tavrin::content
