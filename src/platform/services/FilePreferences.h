// The preference store kept in one encrypted, authenticated file in the data
// folder. The whole map is serialised (JSON with a type tag per value), sealed
// with XChaCha20-Poly1305 under a per-installation key, and written atomically
// on every change. The copy that was good before the latest write is kept
// beside the file, so a file cut short or tampered with falls back to it.
#pragma once

#include "platform/services/Preferences.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin {

class Settings;

// A 256-bit secret key.
using PreferenceKey = std::array<unsigned char, 32>;

// Where the key comes from: the setting "preferencesKey" (64 hex digits) when
// present, else the key file, which is made with fresh random bytes and
// owner-only permissions (0600) when missing. nullopt (with a log line) when
// the setting is malformed or the key file cannot be read or made.
std::optional<PreferenceKey> loadPreferenceKey(const std::filesystem::path& keyFile,
                                               const Settings& settings);

class FilePreferences : public MemoryPreferences {
public:
    // Opens (or starts) the store in `file`. A file that fails to decrypt or
    // parse is logged and the previous good copy is read instead. When
    // neither can be read (a key that is not theirs, both damaged), neither
    // is ever overwritten: both are moved aside under a dated name
    // ("preferences.dat.unreadable-YYYYMMDD-HHMMSS"), it is logged, and the
    // store starts empty with wasReset() true, so the game can tell the
    // player. Nothing else on disk changes until the first write.
    FilePreferences(std::filesystem::path file, const PreferenceKey& key);
    ~FilePreferences() override;

    // The usual set-up: "<data>/preferences.dat" with the key from the
    // setting or "<data>/preferences.key". A key file that cannot be used
    // (wrong size) is moved aside under a dated name and a new one is made;
    // the files sealed under the old key are then moved aside as above.
    // nullptr when no key can be had at all.
    static std::shared_ptr<FilePreferences> openInDataFolder(const std::filesystem::path& dataDir,
                                                             const Settings& settings);

    void setInt(std::string_view key, std::int64_t value) override;
    void setFloat(std::string_view key, double value) override;
    void setString(std::string_view key, std::string_view value) override;
    void setBool(std::string_view key, bool value) override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path previousFile() const;
    // True when the last write reached the disk.
    bool lastWriteOk() const { return lastWriteOk_; }
    // The stored settings could not be read and were moved aside.
    bool wasReset() const { return reset_; }

private:
    bool readInto(const std::filesystem::path& file);
    void save();

    std::filesystem::path file_;
    PreferenceKey key_;
    // The file on disk decrypted cleanly (it was read or written by us), so
    // it may become the previous copy at the next write.
    bool fileIsGood_ = false;
    bool lastWriteOk_ = true;
    bool reset_ = false;
};

// "<file>.unreadable-YYYYMMDD-HHMMSS" (local time), with "-2", "-3" ... when
// taken: where an unusable file is kept.
std::filesystem::path asideName(const std::filesystem::path& file);

} // namespace tavrin
