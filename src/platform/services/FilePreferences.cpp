// File format: "TVP1" | 24-byte nonce | XChaCha20-Poly1305 ciphertext of the
// JSON text {"values": {key: [tag, value]}} with tags "i", "f", "s", "b".
// The magic is bound as additional data, so a file of another format or
// version never decrypts.
#include "platform/services/FilePreferences.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <unistd.h>
#include <vector>

namespace tavrin {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Keeps a map of typed settings in memory and mirrors it to disk as one sealed file plus a
// fallback copy. Opening first obtains a key, from a setting or a key file, then tries the main
// file and after it the previous copy; if neither opens, whatever exists is moved aside and the
// map starts empty. Each setter changes the inherited map first and then reseals and rewrites the
// whole of it. The flag fileIsGood_ links reading and writing: it decides whether the file on disk
// may replace the fallback at the next save.
constexpr char kMagic[4] = {'T', 'V', 'P', '1'};
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// sodium_init() returns 0 on the first start, 1 when already started and -1 on failure, so both 0
// and 1 count as ready. The static runs it once and keeps the answer.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

const unsigned char* magicBytes() { return reinterpret_cast<const unsigned char*>(kMagic); }

// The tag stores the variant's type, so a value comes back as the type it was set with. The double
// 2.0, for example, becomes ["f", 2.0] and the integer 2 becomes ["i", 2].
json encodeValue(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                return json::array({"i", v});
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinities; keep them as text.
                if (std::isnan(v)) {
                    return json::array({"f", "nan"});
                }
                if (std::isinf(v)) {
                    return json::array({"f", v > 0 ? "inf" : "-inf"});
                }
                return json::array({"f", v});
            } else if constexpr (std::is_same_v<T, std::string>) {
                return json::array({"s", v});
            } else {
                return json::array({"b", v});
            }
        },
        value);
}

// Tag and JSON type must agree: ["b", true] gives a bool, while ["b", 1] falls through every case
// to nullopt, which makes readInto() reject the whole file.
std::optional<PreferenceValue> decodeValue(const json& item) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_string()) {
        return std::nullopt;
    }
    const std::string tag = item[0].get<std::string>();
    const json& v = item[1];
    if (tag == "i" && v.is_number_integer()) {
        return PreferenceValue(v.get<std::int64_t>());
    }
    if (tag == "f" && v.is_number()) {
        return PreferenceValue(v.get<double>());
    }
    // Only the three texts written by encodeValue() are accepted here; another string under "f" is
    // refused rather than read as zero.
    if (tag == "f" && v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s == "nan") {
            return PreferenceValue(std::nan(""));
        }
        if (s == "inf" || s == "-inf") {
            return PreferenceValue(s == "inf" ? HUGE_VAL : -HUGE_VAL);
        }
        return std::nullopt;
    }
    if (tag == "s" && v.is_string()) {
        return PreferenceValue(v.get<std::string>());
    }
    if (tag == "b" && v.is_boolean()) {
        return PreferenceValue(v.get<bool>());
    }
    return std::nullopt;
}

// Reads the whole key file; empty when unreadable.
std::optional<PreferenceKey> readKeyFile(const fs::path& keyFile) {
    std::string bytes;
    if (!paths::readFile(keyFile, bytes)) {
        log::error("Cannot read the preference key file " + keyFile.string());
        return std::nullopt;
    }
    if (bytes.size() != PreferenceKey{}.size()) {
        log::error("The preference key file has the wrong size: " + keyFile.string());
        return std::nullopt;
    }
    PreferenceKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

std::optional<PreferenceKey> makeKeyFile(const fs::path& keyFile) {
    std::error_code ec;
    if (keyFile.has_parent_path()) {
        fs::create_directories(keyFile.parent_path(), ec);
    }
    PreferenceKey key{};
    crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
    // O_EXCL: two processes starting at once must not each make a key.
    int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            // Another process created the file first, so its key is used and the one generated
            // above is dropped. Returning the dropped key would seal settings under a key that no
            // file holds.
            return readKeyFile(keyFile);
        }
        log::error("Cannot create the preference key file " + keyFile.string());
        return std::nullopt;
    }
    // A short write counts as a failure. In the two lines below the call stands before "&& ok", so
    // the descriptor is synced and closed even when an earlier step failed.
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // A partly written key file left here would be found at the next start and treated as
        // damaged.
        fs::remove(keyFile, ec);
        log::error("Cannot write the preference key file " + keyFile.string());
        return std::nullopt;
    }
    log::line("preferences: made a new key in " + keyFile.string());
    return key;
}

} // namespace

fs::path asideName(const fs::path& file) {
    return paths::datedAside(file, "unreadable");
}

std::optional<PreferenceKey> loadPreferenceKey(const fs::path& keyFile, const Settings& settings) {
    if (!sodiumReady()) {
        log::error("libsodium failed to start");
        return std::nullopt;
    }
    // The setting takes precedence over the key file. When it is malformed the function stops
    // instead of falling back to the file, since a different key would make the existing settings
    // unreadable and get them moved aside.
    if (settings.has("preferencesKey")) {
        const std::string hex = settings.getString("preferencesKey", "");
        PreferenceKey key{};
        std::size_t len = 0;
        // The length is checked before decoding: 32 key bytes need exactly 64 digits, so 63 or 66
        // are refused at once.
        if (hex.size() != key.size() * 2 ||
            sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &len,
                           nullptr) != 0 ||
            len != key.size()) {
            log::error("The setting preferencesKey must be 64 hex digits");
            return std::nullopt;
        }
        return key;
    }
    std::error_code ec;
    if (fs::exists(keyFile, ec)) {
        std::error_code sizeError;
        const auto size = fs::file_size(keyFile, sizeError);
        // A file whose size cannot be determined also goes to readKeyFile(), so it is reported as
        // unreadable and is not moved aside as damaged.
        if (sizeError || size == PreferenceKey{}.size())
            return readKeyFile(keyFile);
        // A key of the wrong size can never open anything: keep it aside
        // (never delete what might be recovered) and start with a new one.
        const fs::path aside = asideName(keyFile);
        fs::rename(keyFile, aside, ec);
        if (ec) {
            log::error("The preference key file " + keyFile.string() +
                       " is damaged and cannot be moved aside: " + ec.message());
            return std::nullopt;
        }
        log::error("The preference key file " + keyFile.string() + " is damaged; kept as " +
                   aside.string() + " and a new key made");
    }
    // Reached when there was no key file or when the damaged one has just been renamed, so the
    // exclusive create finds the name free.
    return makeKeyFile(keyFile);
}

FilePreferences::FilePreferences(fs::path file, const PreferenceKey& key)
    : file_(std::move(file)), key_(key) {
    sodiumReady();
    std::error_code ec;
    // Only affects logging: a missing main file with a readable previous copy is loaded without
    // the damage message.
    const bool mainExists = fs::exists(file_, ec);
    if (readInto(file_)) {
        fileIsGood_ = true;
        return;
    }
    values_.clear();
    if (fs::exists(previousFile(), ec)) {
        if (readInto(previousFile())) {
            if (mainExists) {
                log::error("preferences: " + file_.string() +
                           " is damaged; using the previous copy");
            }
            // fileIsGood_ stays false here, so the next save() leaves the previous copy alone and
            // replaces only the main file. The save after that may rotate again.
            return;
        }
        values_.clear();
    }
    // Neither copy opens: a key that is not theirs or both damaged. Writing
    // now would seal over them for good, so both are kept aside first.
    for (const fs::path& unreadable : {file_, previousFile()}) {
        // On a first start neither file exists, so both are skipped and reset_ stays false: an
        // empty store is not reported as a reset.
        if (!fs::exists(unreadable, ec))
            continue;
        const fs::path aside = asideName(unreadable);
        fs::rename(unreadable, aside, ec);
        if (ec)
            log::error("preferences: cannot move " + unreadable.string() + " aside: " + ec.message());
        else
            log::error("preferences: " + unreadable.string() + " cannot be read; kept as " +
                       aside.string() + ", the settings start anew");
        reset_ = true;
    }
}

FilePreferences::~FilePreferences() { sodium_memzero(key_.data(), key_.size()); }

std::shared_ptr<FilePreferences> FilePreferences::openInDataFolder(const fs::path& dataDir,
                                                                   const Settings& settings) {
    auto key = loadPreferenceKey(dataDir / "preferences.key", settings);
    if (!key) {
        return nullptr;
    }
    auto store = std::make_shared<FilePreferences>(dataDir / "preferences.dat", *key);
    // The store holds its own copy of the key, wiped by its destructor; this wipes the local one.
    sodium_memzero(key->data(), key->size());
    return store;
}

fs::path FilePreferences::previousFile() const {
    // "+=" extends the file name itself, giving "preferences.dat.prev"; "/=" would name an entry
    // inside a folder.
    fs::path p = file_;
    p += ".prev";
    return p;
}

// Returns true only when the whole file was accepted, and changes values_ only then, so the caller
// can go on to try another file.
bool FilePreferences::readInto(const fs::path& file) {
    std::string bytes;
    if (!paths::readFile(file, bytes)) {
        return false;
    }
    const std::size_t header = sizeof(kMagic) + kNonceBytes;
    // The smallest possible file is 4 + 24 + 16 = 44 bytes. Without this check the subtraction
    // that sizes the plain buffer could wrap round to a huge number.
    if (bytes.size() < header + kTagBytes || bytes.compare(0, sizeof(kMagic), kMagic, 4) != 0) {
        return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(bytes.data() + sizeof(kMagic));
    const auto* cipher = reinterpret_cast<const unsigned char*>(bytes.data() + header);
    const std::size_t cipherLen = bytes.size() - header;
    std::vector<unsigned char> plain(cipherLen - kTagBytes);
    unsigned long long plainLen = 0;
    // Fails when the key, the nonce, the magic or a single byte of the ciphertext differs from
    // what was sealed, so nothing unauthenticated reaches the JSON parser.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plainLen, nullptr, cipher,
                                                   cipherLen, magicBytes(), sizeof(kMagic),
                                                   nonce, key_.data()) != 0) {
        return false;
    }
    // The last argument turns parse exceptions off; bad text yields a discarded value, tested
    // next.
    json doc = json::parse(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plainLen),
                           nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("values") ||
        !doc["values"].is_object()) {
        return false;
    }
    std::map<std::string, PreferenceValue, std::less<>> loaded;
    for (const auto& [name, item] : doc["values"].items()) {
        auto value = decodeValue(item);
        if (!value) {
            // One undecodable entry rejects the file, so the previous copy gets its turn instead
            // of a setting silently vanishing.
            return false;
        }
        loaded.emplace(name, std::move(*value));
    }
    values_ = std::move(loaded);
    return true;
}

void FilePreferences::save() {
    json values = json::object();
    for (const auto& [name, value] : values_) {
        values[name] = encodeValue(value);
    }
    // Strings that are not valid UTF-8 would make dump() throw; with "replace" the bad bytes
    // become the replacement character, so such a string reads back changed.
    const std::string plain =
        json{{"values", std::move(values)}}.dump(-1, ' ', false, json::error_handler_t::replace);

    const std::size_t header = sizeof(kMagic) + kNonceBytes;
    std::vector<unsigned char> out(header + plain.size() + kTagBytes);
    std::copy(kMagic, kMagic + sizeof(kMagic), out.begin());
    unsigned char* nonce = out.data() + sizeof(kMagic);
    // Each save needs a fresh nonce, because the key stays the same and a repeated pair would
    // break the cipher's secrecy. At 24 bytes, random ones do not collide in practice.
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long cipherLen = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out.data() + header, &cipherLen, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), magicBytes(), sizeof(kMagic), nullptr, nonce, key_.data());
    // The ciphertext is the plain text plus the 16-byte tag. An empty map, {"values":{}}, is 13
    // bytes and gives a file of 28 + 13 + 16 = 57.
    out.resize(header + cipherLen);

    // The file now on disk becomes the previous copy, but only when it is
    // known to be good: a damaged file must never replace a good fallback.
    // A hard link renamed into place costs no copy and is atomic.
    std::error_code ec;
    if (fileIsGood_ && fs::exists(file_, ec)) {
        fs::path temp = previousFile();
        temp += ".tmp";
        // link() fails when its target exists, so a leftover temporary name must go first.
        fs::remove(temp, ec);
        bool kept = ::link(file_.c_str(), temp.c_str()) == 0;
        if (kept) {
            fs::rename(temp, previousFile(), ec);
            kept = !ec;
            if (!kept) {
                fs::remove(temp, ec);
            }
        }
        // Where hard links do not work, the current file is copied by reading and rewriting it. If
        // that fails too, it is logged and the new settings are still written.
        if (!kept) {
            std::string current;
            kept = paths::readFile(file_, current) &&
                   paths::writeFileAtomic(previousFile(), current.data(), current.size());
        }
        if (!kept) {
            log::error("preferences: cannot keep the previous copy " + previousFile().string());
        }
    }
    // The previous copy may now be a hard link to this same file, so the write has to put a new
    // file in place; writing into the old one would alter both.
    lastWriteOk_ = paths::writeFileAtomic(file_, out.data(), out.size());
    if (lastWriteOk_) {
        fileIsGood_ = true;
    } else {
        log::error("preferences: cannot write " + file_.string() +
                   "; the change is kept only until the game ends");
    }
}

// As in the other setters, the map changes before save(), which serialises whatever the map holds.
// Every call rewrites the file, even for an unchanged value.
void FilePreferences::setInt(std::string_view key, std::int64_t value) {
    MemoryPreferences::setInt(key, value);
    save();
}
void FilePreferences::setFloat(std::string_view key, double value) {
    MemoryPreferences::setFloat(key, value);
    save();
}
void FilePreferences::setString(std::string_view key, std::string_view value) {
    MemoryPreferences::setString(key, value);
    save();
}
void FilePreferences::setBool(std::string_view key, bool value) {
    MemoryPreferences::setBool(key, value);
    save();
}
void FilePreferences::deleteKey(std::string_view key) {
    // Saving for an absent key would push the older fallback out in favour of a copy with the same
    // settings.
    if (!hasKey(key)) {
        return;
    }
    MemoryPreferences::deleteKey(key);
    save();
}
void FilePreferences::deleteAll() {
    MemoryPreferences::deleteAll();
    save();
}

} // namespace tavrin
