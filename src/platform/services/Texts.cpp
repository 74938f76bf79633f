// Localisation table over nlohmann::json.
#include "platform/services/Texts.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/services/Preferences.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace tavrin {

namespace {

// Keeps the game's texts by key for one language at a time and switches that language while the
// program runs. Loading lays the chosen language's file over the English one and notes which keys
// stayed English, so lookups can warn about them. The start and the settings choice both go
// through the one process-wide table and the same preference key, and both set the number locale
// right after a reload, which loading itself leaves alone. Only the settings choice calls the
// listeners.
constexpr std::string_view kPreferenceKey = "language";

bool readTable(const std::filesystem::path& file, std::map<std::string, std::string, std::less<>>& into) {
    std::string content;
    if (!paths::readFile(file, content)) {
        log::error("Cannot read texts " + file.string());
        return false;
    }
    // The last argument turns exceptions off, so malformed JSON comes back as a discarded value,
    // tested next.
    auto doc = nlohmann::json::parse(content, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log::error("Texts file is not a JSON object: " + file.string());
        return false;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            into.insert_or_assign(key, value.get<std::string>());
        } else {
            // One bad value costs only its own key; the file still counts as read.
            log::error("Text " + key + " in " + file.string() + " is not a string");
        }
    }
    return true;
}

// Ids start at 1 and only count up, so a removed listener's id is not handed out again.
struct Listeners {
    int next = 1;
    std::map<int, std::function<void()>> byId;
};

Listeners& listeners() {
    static Listeners l;
    return l;
}

} // namespace

const std::vector<TextLanguage>& Texts::languages() {
    static const std::vector<TextLanguage> list = {
        {"en", "English"},
        {"de", "Deutsch"},
        {"es", "Espa\u00F1ol"},
    };
    return list;
}

bool Texts::isLanguage(std::string_view code) {
    for (const auto& l : languages())
        if (l.code == code) return true;
    return false;
}

// Cuts at the first separator and lowers ASCII letters: "de_DE.UTF-8" gives "de", while "C" gives
// "c", which is not shipped and so becomes "en".
std::string Texts::languageOfLocale(std::string_view tag) {
    std::string lang;
    for (char c : tag) {
        if (c == '-' || c == '_' || c == '.' || c == '@' || c == ':') break;
        lang.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return isLanguage(lang) ? lang : std::string("en");
}

std::string Texts::systemLocale() {
    // POSIX order of precedence; "C" and "POSIX" say nothing of a language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        // A value such as "C.UTF-8" is passed over too, and the next variable gets its turn.
        if (v && *v && std::string_view(v) != "C" && std::string_view(v) != "POSIX" &&
            std::string_view(v).rfind("C.", 0) != 0)
            return v;
    }
    if (const char* v = std::getenv("LANGUAGE"); v && *v) {
        std::string_view list(v);
        // LANGUAGE may hold a list: "es:de" gives "es", and without a colon the whole value is
        // taken.
        return std::string(list.substr(0, list.find(':')));
    }
    return {};
}

bool Texts::load(const std::filesystem::path& file) {
    texts_.clear();
    untranslated_.clear();
    reported_.clear();
    return readTable(file, texts_);
}

bool Texts::loadLanguage(const std::filesystem::path& packagedDir, std::string_view language) {
    const std::string code = isLanguage(language) ? std::string(language) : std::string("en");
    if (code != language) log::warning("unknown language '" + std::string(language) + "', English instead");
    texts_.clear();
    untranslated_.clear();
    reported_.clear();
    bool ok = readTable(packagedDir / "texts" / "en.json", texts_);
    if (code != "en") {
        std::map<std::string, std::string, std::less<>> own;
        // From here the result speaks for the language's own file alone. If that fails, `own`
        // stays empty and every English key counts as untranslated.
        ok = readTable(packagedDir / "texts" / (code + ".json"), own);
        for (const auto& [key, text] : texts_)
            if (!own.count(key)) untranslated_.insert(key);
        // With English keys a and b and own keys b and c, the table ends with a in English, b and
        // c in the language, and a marked untranslated.
        for (auto& [key, text] : own) texts_.insert_or_assign(key, std::move(text));
    }
    language_ = code;
    return ok && code == language;
}

std::string Texts::get(std::string_view key) const {
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        // The insert succeeds only the first time, which limits the warning to one per key until
        // the next load clears the set.
        if (untranslated_.count(key) && reported_.insert(std::string(key)).second)
            log::warning("untranslated text (" + language_ + "): " + std::string(key));
        return it->second;
    }
    if (reported_.insert(std::string(key)).second) {
        log::warning("missing text: " + std::string(key));
    }
    return std::string(key);
}

void Texts::set(std::string_view key, std::string_view text) {
    texts_.insert_or_assign(std::string(key), std::string(text));
    untranslated_.erase(std::string(key));
}

Texts& Texts::global() {
    static Texts texts = [] {
        Texts t;
        t.loadLanguage(paths::packaged(), Settings::global().getString("language", "en"));
        setNumberLocale(NumberLocale::forLanguage(t.language()));
        return t;
    }();
    return texts;
}

void Texts::startLanguage(Preferences& prefs, std::string_view override, bool fromSystem) {
    std::string code;
    if (!override.empty()) {
        if (isLanguage(override)) code = std::string(override);
        else log::warning("unknown language '" + std::string(override) + "'");
    }
    if (code.empty()) {
        const std::string kept = prefs.getString(kPreferenceKey);
        // An empty or no longer shipped kept code fails the check and falls through to the locale
        // or English.
        code = isLanguage(kept) ? kept : fromSystem ? languageOfLocale(systemLocale()) : std::string("en");
    }
    // A store may write its file on every set, so an unchanged code is not written again.
    if (prefs.getString(kPreferenceKey) != code) prefs.setString(kPreferenceKey, code);
    Texts& t = global();
    // The first use of the global table already loads a language, so a second load happens only
    // when the codes differ.
    if (t.language() != code) {
        t.loadLanguage(paths::packaged(), code);
        setNumberLocale(NumberLocale::forLanguage(code));
    }
}

bool Texts::setLanguage(Preferences& prefs, std::string_view code) {
    if (!isLanguage(code)) return false;
    prefs.setString(kPreferenceKey, code);
    Texts& t = global();
    t.loadLanguage(paths::packaged(), code);
    setNumberLocale(NumberLocale::forLanguage(code));
    // A copy: a listener may remove itself (its screen closing).
    const auto copy = listeners().byId;
    for (const auto& [id, listener] : copy)
        if (listener) listener();
    return true;
}

int Texts::addListener(std::function<void()> listener) {
    const int id = listeners().next++;
    listeners().byId.emplace(id, std::move(listener));
    return id;
}

void Texts::removeListener(int id) { listeners().byId.erase(id); }

} // namespace tavrin
