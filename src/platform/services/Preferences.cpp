// The memory store and the process-wide store slot.
#include "platform/services/Preferences.h"

#include <mutex>

namespace tavrin {
namespace {

// The first call builds the slot with a memory store, so global() works before any install(), even
// during static initialisation. global() dereferences the pointer unchecked, so install() must be
// given a non-null store.
std::shared_ptr<Preferences>& slot() {
    static std::shared_ptr<Preferences> store = std::make_shared<MemoryPreferences>();
    return store;
}

// Gives null both for a missing key and for a value of another type, so the getters can tell a
// stored 0 or false from no value. After setInt("a", 0), getInt("a", 7) gives 0 while
// getFloat("a", 1.5) gives 1.5.
template <typename T>
const T* find(const std::map<std::string, PreferenceValue, std::less<>>& values,
              std::string_view key) {
    auto it = values.find(key);
    if (it == values.end()) {
        return nullptr;
    }
    return std::get_if<T>(&it->second);
}

} // namespace

Preferences& Preferences::global() { return *slot(); }
// Drops the slot's share of the earlier store, so a reference kept from global() dangles unless
// something else still owns that store.
void Preferences::install(std::shared_ptr<Preferences> store) { slot() = std::move(store); }

std::int64_t MemoryPreferences::getInt(std::string_view key, std::int64_t fallback) const {
    const auto* v = find<std::int64_t>(values_, key);
    return v ? *v : fallback;
}
double MemoryPreferences::getFloat(std::string_view key, double fallback) const {
    const auto* v = find<double>(values_, key);
    return v ? *v : fallback;
}
std::string MemoryPreferences::getString(std::string_view key, std::string_view fallback) const {
    const auto* v = find<std::string>(values_, key);
    return v ? *v : std::string(fallback);
}
bool MemoryPreferences::getBool(std::string_view key, bool fallback) const {
    const auto* v = find<bool>(values_, key);
    return v ? *v : fallback;
}
// True for a value of any type, so a getter may still answer with its fallback.
bool MemoryPreferences::hasKey(std::string_view key) const { return values_.contains(key); }

void MemoryPreferences::setInt(std::string_view key, std::int64_t value) {
    values_.insert_or_assign(std::string(key), value);
}
void MemoryPreferences::setFloat(std::string_view key, double value) {
    values_.insert_or_assign(std::string(key), value);
}
void MemoryPreferences::setString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}
void MemoryPreferences::setBool(std::string_view key, bool value) {
    values_.insert_or_assign(std::string(key), value);
}
void MemoryPreferences::deleteKey(std::string_view key) {
    // The search takes the view as it is, without building a string; a missing key is no error.
    auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
    }
}
void MemoryPreferences::deleteAll() { values_.clear(); }

} // namespace tavrin
