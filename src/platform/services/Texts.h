// The localisation table: the game's texts by key, read from
// "<packaged>/texts/<language>.json", a flat JSON object of key -> text.
// A missing key shows the key itself (so the screen still says something)
// and is logged once per key.
#pragma once

#include "platform/text/NumberFormat.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tavrin {

class Texts {
public:
    // Replaces the table with the file's. A missing or malformed file, or a
    // value that is not text, is logged; the table keeps whatever entries
    // could be read. False when the file could not be used at all.
    bool load(const std::filesystem::path& file);
    // Loads "<packagedDir>/texts/<language>.json".
    bool loadLanguage(const std::filesystem::path& packagedDir, std::string_view language);

    // The text of the key, or the key itself when missing.
    std::string get(std::string_view key) const;
    // The text with "{0}", "{1}" ... (and "{0:0,0}") filled from the
    // arguments, by the game's number and placeholder rules. A placeholder
    // without an argument stays as written.
    template <class... Args>
    std::string format(std::string_view key, const Args&... args) const {
        return formatList(get(key), {FormatArg(args)...});
    }

    bool has(std::string_view key) const { return texts_.find(key) != texts_.end(); }
    void set(std::string_view key, std::string_view text); // tests and tools

    // The process-wide table; loaded from the packaged folder (language from
    // the setting "language", default "en") on first use.
    static Texts& global();

private:
    std::map<std::string, std::string, std::less<>> texts_;
    mutable std::set<std::string, std::less<>> reported_;
};

} // namespace tavrin
