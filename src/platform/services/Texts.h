// The localisation table: the game's texts by key, read from
// "<packaged>/texts/<language>.json", flat JSON objects of key -> text.
// English is the base: a key the chosen language lacks shows its English
// text, a key English lacks shows the key itself (so the screen still says
// something); both are logged once per key.
//
// The language is one of languages(). The game picks it at its first start
// from the system locale, keeps it in the preferences (key "language") and
// changes it at once from the settings panel: setLanguage() reloads the table,
// sets the number locale and tells the listeners (the layouts refill their
// keyed labels).
#pragma once

#include "platform/text/NumberFormat.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class Preferences;

struct TextLanguage {
    std::string_view code;     // "de"
    std::string_view selfName; // "Deutsch": a language is offered in its own words
};

class Texts {
public:
    // The languages the game ships, English first.
    static const std::vector<TextLanguage>& languages();
    static bool isLanguage(std::string_view code);
    // The shipped language of a locale tag ("de_DE.UTF-8", "es-MX", "C"):
    // its language part when shipped, English otherwise.
    static std::string languageOfLocale(std::string_view tag);
    // The system's locale tag from the environment (LC_ALL, LC_MESSAGES,
    // LANG, the first of LANGUAGE); empty when none is set.
    static std::string systemLocale();

    // Replaces the table with the file's (no English base). A missing or
    // malformed file, or a value that is not text, is logged; the table keeps
    // whatever entries could be read. False when the file could not be used.
    bool load(const std::filesystem::path& file);
    // English from "<packagedDir>/texts/en.json" under the language's own
    // texts; sets the language and the number locale. An unknown language
    // loads English. False when the language's own file could not be used.
    bool loadLanguage(const std::filesystem::path& packagedDir, std::string_view language);

    // The text of the key, or the key itself when missing.
    std::string get(std::string_view key) const;
    // The text with "{0}", "{1}" ... (and "{0:0,0}", "{0, plural, ...}")
    // filled from the arguments, by the game's number and placeholder rules.
    // A placeholder without an argument stays as written.
    template <class... Args>
    std::string format(std::string_view key, const Args&... args) const {
        return formatList(get(key), {FormatArg(args)...});
    }

    bool has(std::string_view key) const { return texts_.find(key) != texts_.end(); }
    void set(std::string_view key, std::string_view text); // tests and tools
    const std::string& language() const { return language_; }
    // Keys of the English base the language's own file lacks (empty for English).
    const std::set<std::string, std::less<>>& untranslated() const { return untranslated_; }

    // The process-wide table; loaded from the packaged folder on first use
    // (language from the setting "language", default "en").
    static Texts& global();

    // The start: the language kept in `prefs`; at the first start (none kept,
    // or one no longer shipped) the system locale's when `fromSystem`
    // (English otherwise, for scripted runs that read English texts), which
    // is then kept. A shipped `override` (a command-line choice) wins and is
    // kept. Loads it into global().
    static void startLanguage(Preferences& prefs, std::string_view override, bool fromSystem);
    // The settings choice: loads the language into global(), keeps it in
    // `prefs` and tells every listener. An unknown code changes nothing
    // (false).
    static bool setLanguage(Preferences& prefs, std::string_view code);
    // Called after every change of the global language (the open screen
    // relabels itself). Returns an id for removeListener.
    static int addListener(std::function<void()> listener);
    static void removeListener(int id);

private:
    std::map<std::string, std::string, std::less<>> texts_;
    std::set<std::string, std::less<>> untranslated_;
    std::string language_ = "en";
    mutable std::set<std::string, std::less<>> reported_;
};

} // namespace tavrin
