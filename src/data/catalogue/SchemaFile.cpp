// Schema file reader (see SchemaFile.h). The file's markers: "-- database:
// <file>" starts a database's statements, "-- quality table template" starts
// the statements repeated per quality code with "{{code}}" replaced, and a
// statement ends with ";" at the end of a line.
#include "SchemaFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin::content {

namespace {
// Strips spaces, tabs and carriage returns at both ends, so a file with Windows line ends gives
// the same markers and statement ends. A line of blanks alone gives an empty string.
std::string trim(const std::string& s) {
    auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
} // namespace

SchemaFile::SchemaFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read schema file " + file.string());
    parse(in);
}

SchemaFile SchemaFile::fromText(std::string_view text) {
    SchemaFile schema;
    std::istringstream in{std::string(text)};
    schema.parse(in);
    return schema;
}

void SchemaFile::parse(std::istream& in) {
    std::string line, current;
    bool templ = false;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        // Comment lines never reach a statement, even in the middle of one. A comment behind SQL
        // on the same line stays in the text.
        if (t.rfind("--", 0) == 0) {
            std::string c = trim(t.substr(2));
            if (c.rfind("database:", 0) == 0) {
                sections_.push_back({trim(c.substr(9)), {}, {}});
                // A new database starts with plain statements, so the template mode of the section
                // before it does not carry over.
                templ = false;
            } else if (c == "quality table template") {
                templ = true;
            }
            continue;
        }
        if (t.empty() && current.empty()) continue;
        current += line + "\n";
        // The test looks at the trimmed line, so blanks after the ";" do no harm, while a ";"
        // inside a line ends nothing.
        if (!t.empty() && t.back() == ';') {
            if (sections_.empty()) throw std::runtime_error("schema statement before any database marker");
            (templ ? sections_.back().perQuality : sections_.back().plain).push_back(current);
            current.clear();
        }
    }
}

// Plain statements come first, then the whole template for the first code, then for the next.
// Without codes the template is left out.
std::vector<std::string> SchemaFile::statements(const std::string& database,
                                                const std::vector<std::string>& codes) const {
    for (const auto& s : sections_) {
        if (s.database != database) continue;
        std::vector<std::string> out = s.plain;
        for (const auto& code : codes) {
            // The code is pasted into SQL text, so the character check must come before the
            // replacement.
            if (code.empty()) throw std::runtime_error("empty quality code");
            for (char c : code)
                if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                    throw std::runtime_error("quality code '" + code + "' is not lower-case letters and digits");
            for (std::string stmt : s.perQuality) {
                // The search restarts at the front after each replacement. It ends because a
                // checked code cannot contain braces; 8 is the length of "{{code}}".
                for (auto p = stmt.find("{{code}}"); p != std::string::npos; p = stmt.find("{{code}}"))
                    stmt.replace(p, 8, code);
                out.push_back(stmt);
            }
        }
        return out;
    }
    throw std::runtime_error("schema has no database " + database);
}

std::filesystem::path SchemaFile::defaultPath() { return TAVRIN_SCHEMA_PATH; }

} // namespace tavrin::content
