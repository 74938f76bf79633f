// The cloud save blob: the UTF-8 text of a JSON object {"coins": N,
// "database": [bytes of saved20.db as integers 0..255]}, members in that
// order.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::start {

struct CloudSaveData {
    std::int64_t coins = 0;
    std::vector<std::uint8_t> database;
};

std::vector<std::uint8_t> encodeCloudSave(const CloudSaveData& data);

// Nothing when the bytes are not such an object: not JSON, a member missing
// or of the wrong type, a byte outside 0..255, or an empty database.
std::optional<CloudSaveData> decodeCloudSave(const std::vector<std::uint8_t>& blob);

} // namespace tavrin::start
