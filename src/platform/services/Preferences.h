// The key-value preference store: typed values (integer, decimal, text, flag)
// under text keys, read with a default, written at once and kept across runs.
// The game reaches the store only through this interface; the encrypted file
// store is the real one, the memory store serves tests.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::int64_t getInt(std::string_view key, std::int64_t fallback = 0) const = 0;
    virtual double getFloat(std::string_view key, double fallback = 0.0) const = 0;
    virtual std::string getString(std::string_view key, std::string_view fallback = "") const = 0;
    virtual bool getBool(std::string_view key, bool fallback = false) const = 0;
    virtual bool hasKey(std::string_view key) const = 0;

    // Each write is kept at once (the file store writes the file before it
    // returns). A value replaces any earlier value of the key, of any type.
    virtual void setInt(std::string_view key, std::int64_t value) = 0;
    virtual void setFloat(std::string_view key, double value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual void deleteAll() = 0;

    // The process-wide store the game uses; tests install their own.
    static Preferences& global();
    static void install(std::shared_ptr<Preferences> store);
};

// A value of any of the four types.
using PreferenceValue = std::variant<std::int64_t, double, std::string, bool>;

// Keeps values in memory only. Reading a key stored under another type gives
// the fallback, as the file store does.
class MemoryPreferences : public Preferences {
public:
    std::int64_t getInt(std::string_view key, std::int64_t fallback = 0) const override;
    double getFloat(std::string_view key, double fallback = 0.0) const override;
    std::string getString(std::string_view key, std::string_view fallback = "") const override;
    bool getBool(std::string_view key, bool fallback = false) const override;
    bool hasKey(std::string_view key) const override;
    void setInt(std::string_view key, std::int64_t value) override;
    void setFloat(std::string_view key, double value) override;
    void setString(std::string_view key, std::string_view value) override;
    void setBool(std::string_view key, bool value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;

    const std::map<std::string, PreferenceValue, std::less<>>& values() const { return values_; }

protected:
    std::map<std::string, PreferenceValue, std::less<>> values_;
};

} // namespace tavrin
