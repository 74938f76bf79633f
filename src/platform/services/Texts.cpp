// Localisation table over nlohmann::json.
#include "platform/services/Texts.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"

#include <nlohmann/json.hpp>

namespace tavrin {

bool Texts::load(const std::filesystem::path& file) {
    // Cleared before reading, so a failed load leaves an empty table, not the former language.
    // Missing keys are then reported afresh.
    texts_.clear();
    reported_.clear();
    std::string content;
    if (!paths::readFile(file, content)) {
        log::error("Cannot read texts " + file.string());
        return false;
    }
    // The false turns exceptions off: malformed JSON comes back as a discarded value, tested next.
    auto doc = nlohmann::json::parse(content, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log::error("Texts file is not a JSON object: " + file.string());
        return false;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            texts_.emplace(key, value.get<std::string>());
        } else {
            // Only this entry is skipped; the load still succeeds.
            log::error("Text " + key + " in " + file.string() + " is not a string");
        }
    }
    return true;
}

bool Texts::loadLanguage(const std::filesystem::path& packagedDir, std::string_view language) {
    return load(packagedDir / "texts" / (std::string(language) + ".json"));
}

std::string Texts::get(std::string_view key) const {
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        return it->second;
    }
    // The insert succeeds only the first time, which limits the warning to one per key. The set is
    // mutable so that this const method can update it.
    if (reported_.insert(std::string(key)).second) {
        log::warning("missing text: " + std::string(key));
    }
    return std::string(key);
}

void Texts::set(std::string_view key, std::string_view text) {
    texts_.insert_or_assign(std::string(key), std::string(text));
}

Texts& Texts::global() {
    // The language setting is read once, at the first call, so paths and settings must be ready by
    // then. If the load fails, get() answers with the keys themselves.
    static Texts texts = [] {
        Texts t;
        t.loadLanguage(paths::packaged(), Settings::global().getString("language", "en"));
        return t;
    }();
    return texts;
}

} // namespace tavrin
