// Cloud save blob encoding; see CloudSave.h.
#include "start/CloudSave.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tavrin::start {

// Turns the coins and the database bytes into JSON text and back. Bytes 7 and 255 with 50 coins
// become {"coins":50,"database":[7,255]}. Decoding checks the shape before reading a value and
// returns nothing at the first mismatch, so a caller never gets a half-filled result.
std::vector<std::uint8_t> encodeCloudSave(const CloudSaveData& data) {
    // Written by hand so the member order is fixed whatever the JSON
    // library's object ordering.
    std::string text = "{\"coins\":" + std::to_string(data.coins) + ",\"database\":[";
    for (std::size_t i = 0; i < data.database.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(data.database[i]);
    }
    text += "]}";
    return {text.begin(), text.end()};
}

std::optional<CloudSaveData> decodeCloudSave(const std::vector<std::uint8_t>& blob) {
    // The final false turns parse exceptions off; bad text gives a discarded value instead, tested
    // next.
    auto json = nlohmann::json::parse(blob.begin(), blob.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    auto coins = json.find("coins");
    auto db = json.find("database");
    if (coins == json.end() || !coins->is_number_integer() || db == json.end() || !db->is_array() ||
        db->empty())
        return std::nullopt;
    CloudSaveData out;
    out.coins = coins->get<std::int64_t>();
    out.database.reserve(db->size());
    for (const auto& b : *db) {
        if (!b.is_number_integer())
            return std::nullopt;
        auto v = b.get<std::int64_t>();
        // Checked at 64 bits before narrowing, as 256 would otherwise wrap to 0.
        if (v < 0 || v > 255)
            return std::nullopt;
        out.database.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

} // namespace tavrin::start
