// Splits the embedded schema into statements per database; see Schema.h and
// the header comment of schema.sql for the markers.
#include "data/Schema.h"

#include "data/Sqlite.h"

#include <sstream>
#include <stdexcept>

namespace tavrin::data {

// Turns the embedded schema text into runnable SQL statements and applies them to a database.
// schemaStatements walks the text line by line, keeps the section of the wanted file and repeats
// its template statements per quality code. createDatabase runs the whole result on a new file,
// while upgradeIndexes picks out only the index statements and runs those whose index does not
// exist yet. Both do their work inside one Transaction, so a failing statement undoes the ones
// before it.
extern const char* const embeddedSchemaSql;

std::string_view schemaText() {
    return embeddedSchemaSql;
}

// The code is pasted into SQL as plain text by schemaStatements, so a quote or space in it would
// change the statement. Upper case is refused too: "Ab" fails at its first letter.
bool isValidQualityCode(std::string_view code) {
    if (code.empty()) {
        return false;
    }
    for (char c : code) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr std::string_view databaseMarker = "-- database: ";
constexpr std::string_view templateMarker = "-- quality table template";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

} // namespace

std::vector<std::string> schemaStatements(std::string_view file,
                                          const std::vector<std::string>& qualityCodes) {
    if (file != infoDb && file != playersDb && file != savedDb) {
        throw std::invalid_argument("no schema for database " + std::string(file));
    }
    // Codes are checked for each file, even one whose section has no template.
    for (const auto& code : qualityCodes) {
        if (!isValidQualityCode(code)) {
            throw std::invalid_argument("invalid quality code '" + code + "'");
        }
    }
    std::vector<std::string> plain;
    std::vector<std::string> templated;
    bool inFile = false;
    bool inTemplate = false;
    std::string current;
    std::istringstream in{std::string(schemaText())};
    for (std::string line; std::getline(in, line);) {
        std::string_view t = trim(line);
        // The markers begin with "--" themselves, so they must be tested before the line that
        // skips comments.
        if (t.starts_with(databaseMarker)) {
            inFile = trim(t.substr(databaseMarker.size())) == file;
            // A template section runs until the next database marker.
            inTemplate = false;
            continue;
        }
        if (!inFile) {
            continue;
        }
        if (t == templateMarker) {
            inTemplate = true;
            continue;
        }
        if (t.empty() || t.starts_with("--")) {
            continue;
        }
        current += line;
        current += '\n';
        // A statement ends only where a line ends in ";". With a comment behind the semicolon, the
        // following lines would join the same statement.
        if (t.ends_with(";")) {
            (inTemplate ? templated : plain).push_back(current);
            current.clear();
        }
    }
    // Template statements follow the plain ones, grouped by code: two codes and three templates
    // add six statements. Without codes the templates are left out.
    for (const auto& code : qualityCodes) {
        for (const auto& statement : templated) {
            plain.push_back(replaceAll(statement, "{{code}}", code));
        }
    }
    return plain;
}

namespace {

// Indexes of earlier schemas that today's replace, per file.
struct Superseded {
    std::string_view file;
    std::string_view index;
};
// A name listed here must not be in today's schema, or upgradeIndexes would drop and rebuild that
// index on each run.
constexpr Superseded supersededIndexes[] = {
    {"saved20.db", "savedPlayers_class"},
    {"saved20.db", "savedPlayers_nation"},
    {"saved20.db", "savedPlayers_club"},
};

} // namespace

int upgradeIndexes(const Connection& db, std::string_view file) {
    Transaction tx(db);
    for (const auto& s : supersededIndexes)
        if (s.file == file)
            db.exec("DROP INDEX IF EXISTS " + quoteIdentifier(s.index));
    int built = 0;
    constexpr std::string_view head = "CREATE INDEX ";
    for (const auto& statement : schemaStatements(file)) {
        if (!statement.starts_with(head))
            continue;
        std::string_view rest = std::string_view(statement).substr(head.size());
        // The name is what stands between the head and the first space, bracket or line break:
        // "CREATE INDEX a_b ON t (c)" gives a_b.
        std::string name(rest.substr(0, rest.find_first_of(" (\n\t\r")));
        if (!name.empty() && name.front() == '"')
            continue; // a quality table's template: built with its table
        Statement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
        exists.bind(1, SqlValue(name));
        if (exists.step())
            continue;
        exists.finalize();
        db.exec(statement);
        ++built;
    }
    tx.commit();
    return built;
}

void createDatabase(const std::filesystem::path& target, std::string_view file,
                    const std::vector<std::string>& qualityCodes) {
    // Built before the old file is removed, so a wrong file name or code throws while that file is
    // still there.
    auto statements = schemaStatements(file, qualityCodes);
    std::error_code ec;
    std::filesystem::remove(target, ec);
    Connection db(target, OpenMode::CreateMissing);
    // Declared after db and so destroyed first: on an exception it rolls back while the connection
    // is still open.
    Transaction tx(db);
    for (const auto& s : statements) {
        db.exec(s);
    }
    tx.commit();
}

} // namespace tavrin::data
