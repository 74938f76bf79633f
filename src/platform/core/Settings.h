// Settings of the installation: server addresses, advert set-up, social links
// and the like. Read from a JSON object file; a key that is missing from the
// file (or a missing file) gives the caller's default, so the defaults live in
// the code that reads them and point at the local servers of the run script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tavrin {

class Settings {
public:
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Replaces the current values with the file's. A missing file is not an
    // error (all defaults); one that cannot be read (a folder, no permission)
    // or is not a JSON object is logged and every value is its default.
    // Returns false only for a file that exists but cannot be used.
    bool load(const std::filesystem::path& file);

    std::string getString(std::string_view key, std::string_view fallback) const;
    std::int64_t getInt(std::string_view key, std::int64_t fallback) const;
    double getDouble(std::string_view key, double fallback) const;
    bool getBool(std::string_view key, bool fallback) const;
    bool has(std::string_view key) const;

    // Overrides for tests and command-line options; not written back to disk.
    void set(std::string_view key, const nlohmann::json& value);
    void clear();

    // The process-wide settings the game reads.
    static Settings& global();

private:
    nlohmann::json* values_;
};

} // namespace tavrin
