// Settings implementation over nlohmann::json.
#include "platform/core/Settings.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace tavrin {

// Holds one JSON object and reads it through typed getters that give the caller's fallback if the
// key is missing or its value has another type. load empties the object first and takes over the
// parsed file only if that is an object, so a bad file leaves no old values behind. Values put in
// with set last until the next load or clear.
Settings::Settings() : values_(new nlohmann::json(nlohmann::json::object())) {}
Settings::~Settings() { delete values_; }

bool Settings::load(const std::filesystem::path& file) {
    *values_ = nlohmann::json::object();
    std::error_code ec;
    // If the check itself fails, the file does not count as missing; the read below then decides.
    if (!std::filesystem::exists(file, ec) && !ec) {
        return true;
    }
    // A folder, a file without read permission or one that vanishes while
    // read: all are reported the same way and the defaults stay.
    std::string text;
    if (!std::filesystem::is_regular_file(file, ec) || !paths::readFile(file, text)) {
        log::error("Settings file cannot be read, using the defaults: " + file.string());
        return false;
    }
    // The false turns exceptions off, so bad text gives a discarded value instead of a throw.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        log::error("Settings file is not a JSON object, using the defaults: " + file.string());
        return false;
    }
    *values_ = std::move(parsed);
    return true;
}

std::string Settings::getString(std::string_view key, std::string_view fallback) const {
    auto it = values_->find(key);
    if (it != values_->end() && it->is_string()) {
        return it->get<std::string>();
    }
    return std::string(fallback);
}

std::int64_t Settings::getInt(std::string_view key, std::int64_t fallback) const {
    auto it = values_->find(key);
    // Fractions are numbers too and are cut: 2.7 reads as 2.
    if (it != values_->end() && it->is_number()) {
        return it->get<std::int64_t>();
    }
    return fallback;
}

double Settings::getDouble(std::string_view key, double fallback) const {
    auto it = values_->find(key);
    if (it != values_->end() && it->is_number()) {
        return it->get<double>();
    }
    return fallback;
}

bool Settings::getBool(std::string_view key, bool fallback) const {
    auto it = values_->find(key);
    if (it != values_->end() && it->is_boolean()) {
        return it->get<bool>();
    }
    return fallback;
}

// True for a value of any type, null included, so a getter may still return its fallback.
bool Settings::has(std::string_view key) const { return values_->contains(key); }

void Settings::set(std::string_view key, const nlohmann::json& value) {
    (*values_)[std::string(key)] = value;
}

void Settings::clear() { *values_ = nlohmann::json::object(); }

Settings& Settings::global() {
    static Settings settings;
    return settings;
}

} // namespace tavrin
