// The catalogue validator: reads the packaged databases of a folder and
// checks everything the game relies on but cannot check itself: the schema
// and column orders, that every id, key and reward resolves, that every pack
// slot can be drawn, that every challenge's witness squad still meets it,
// that formations and opponents are consistent, that no store pack is worth
// more on a quick sale than it costs and, on request, that every picture the
// catalogue names exists. Each error names the file, table and row.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "SchemaFile.h"

namespace tavrin::content {

struct ValidationReport {
    std::vector<std::string> errors;
    std::size_t cards = 0, qualities = 0, nations = 0, leagues = 0, clubs = 0, packs = 0, formations = 0,
                challenges = 0, opponents = 0, pictures = 0;
    bool ok() const { return errors.empty(); }
    // One line: what was checked, or how many errors were found.
    std::string summary() const;
};

struct ValidateOptions {
    bool checkPictures = false;  // the art has been built into the folder
};

// Never throws for content faults; an unreadable file is reported as an error.
ValidationReport validateFolder(const std::filesystem::path& dir, const SchemaFile& schema,
                                const ValidateOptions& options = {});

} // namespace tavrin::content
