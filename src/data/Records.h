// Rows as the game passes them around: ordered arrays of optional texts, one
// field per result column in table order. A NULL cell is an absent field,
// which is not the same as an empty text. Field indexes are the contract of
// the tables in schema.sql; the enums below name them.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavrin::data {

using Field = std::optional<std::string>;
using Record = std::vector<Field>;
using RecordList = std::vector<Record>;

// One sbc row and one sbcinfo row.
using SbcRecord = Record;
using SbcInfoRecord = Record;

// The field's text, or the fallback when it is absent or out of range.
inline std::string text(const Record& r, std::size_t i, std::string_view fallback = "") {
    return i < r.size() && r[i] ? *r[i] : std::string(fallback);
}
inline bool has(const Record& r, std::size_t i) {
    return i < r.size() && r[i].has_value();
}

// ---- numeric fields ----
// Numbers travel as decimal text (the tables keep most of them as TEXT).
// These are the one reader of them: the whole text, spaces and tabs around
// it allowed, must be a number ("12", "-3", "0.35"); an empty or absent
// field, "12x", "1,000" or a number out of range reads as nullopt, so each
// caller says what an unreadable field means (through the *Or forms).
inline std::optional<std::int64_t> parseInteger(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}
inline std::optional<double> parseDecimal(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    double v = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}
inline std::optional<std::int64_t> integer(const Record& r, std::size_t i) {
    return i < r.size() && r[i] ? parseInteger(*r[i]) : std::nullopt;
}
inline std::optional<double> decimal(const Record& r, std::size_t i) {
    return i < r.size() && r[i] ? parseDecimal(*r[i]) : std::nullopt;
}
inline std::int64_t integerOr(const Record& r, std::size_t i, std::int64_t fallback) {
    return integer(r, i).value_or(fallback);
}
inline double decimalOr(const Record& r, std::size_t i, double fallback) {
    return decimal(r, i).value_or(fallback);
}

// A number column as a decoded row holds it: the value when the cell holds a
// number (parseInteger / parseDecimal), nullopt when it is absent, empty or
// anything else; and the text it was read from (empty for an absent cell),
// so a cell that holds no number can be named with what it holds.
struct IntegerCell {
    std::optional<std::int64_t> value;
    std::string text;

    std::int64_t valueOr(std::int64_t fallback) const { return value.value_or(fallback); }
    bool operator==(const IntegerCell&) const = default;
};
struct DecimalCell {
    std::optional<double> value;
    std::string text;

    double valueOr(double fallback) const { return value.value_or(fallback); }
    bool operator==(const DecimalCell&) const = default;
};

inline IntegerCell integerCell(const Record& r, std::size_t i) {
    return {integer(r, i), text(r, i)};
}
inline DecimalCell decimalCell(const Record& r, std::size_t i) {
    return {decimal(r, i), text(r, i)};
}
inline IntegerCell integerCell(std::int64_t v) { return {v, std::to_string(v)}; }

struct PlayerKeyParts {
    std::string id;
    std::string quality;
};
// Splits at the first ":"; without one, the whole text is the id and the
// quality is empty (so it names no table).
inline PlayerKeyParts splitPlayerKey(std::string_view key) {
    auto colon = key.find(':');
    if (colon == std::string_view::npos) {
        return {std::string(key), {}};
    }
    return {std::string(key.substr(0, colon)), std::string(key.substr(colon + 1))};
}

// Rows keyed by a text, iterated in insertion order. Inserting an existing key
// replaces its row and keeps its first position.
template <class Row>
class KeyedRows {
public:
    using value_type = std::pair<std::string, Row>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    void insert(std::string key, Row row) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            items_[it->second].second = std::move(row);
            return;
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(std::move(key), std::move(row));
    }
    const Row* find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    // Throws std::out_of_range naming the key.
    const Row& at(const std::string& key) const {
        const Row* r = find(key);
        if (!r) {
            throw std::out_of_range("no record keyed '" + key + "'");
        }
        return *r;
    }
    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        out.reserve(items_.size());
        for (const auto& [k, v] : items_) {
            out.push_back(k);
        }
        return out;
    }

private:
    std::vector<value_type> items_;
    std::unordered_map<std::string, std::size_t> index_;
};

using RecordMap = KeyedRows<Record>;

} // namespace tavrin::data
