// Reads the shared schema file (src/data/schema.sql) of the three databases:
// the statements of each database file, with the quality table template
// repeated once per quality code. The content tool keeps no schema of its own.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>
#include <string>
#include <vector>

namespace tavrin::content {

class SchemaFile {
public:
    // Throws std::runtime_error when the file cannot be read.
    explicit SchemaFile(const std::filesystem::path& file);
    // The same from the schema's text (the game passes its embedded copy).
    static SchemaFile fromText(std::string_view text);

    // The statements of one database ("info20.db", "players20.db",
    // "saved20.db"), in file order; template statements once per code.
    // Throws std::runtime_error for an unknown database or a code that is not
    // lower-case letters and digits.
    std::vector<std::string> statements(const std::string& database,
                                        const std::vector<std::string>& qualityCodes = {}) const;

    // The default location, fixed when the tool is built.
    static std::filesystem::path defaultPath();

private:
    SchemaFile() = default;
    void parse(std::istream& in);
    struct Section {
        std::string database;
        std::vector<std::string> plain;
        std::vector<std::string> perQuality;
    };
    std::vector<Section> sections_;
};

} // namespace tavrin::content
