// The store of trade outcomes; see TradeOutcomes.h.
#include "TradeOutcomes.h"

#include <openssl/evp.h>

namespace tavrin::roomd {

bool TradeOutcomes::validHex(const nlohmann::json& text) {
    if (!text.is_string()) return false;
    const auto& s = text.get_ref<const std::string&>();
    if (s.size() != 64) return false;
    for (char ch : s)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

std::string TradeOutcomes::proofOf(const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(secret.data(), secret.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

std::size_t TradeOutcomes::cost(const Entry& e) {
    // The map node, the proof twice (map and order), the names; a commit is
    // shared by its two entries but counted with each, as an upper bound.
    return 256 + e.lobbyKey.size() + e.room.size() + (e.commit ? e.commit->dump().size() : 0);
}

bool TradeOutcomes::confirmed(const std::string& proof, Entry where, Clock::time_point now) {
    trim(now);
    if (entries_.count(proof) != 0) return false;
    where.at = now;
    where.commit.reset();
    bytes_ += cost(where);
    entries_.emplace(proof, std::move(where));
    order_.emplace_back(now, proof);
    trim(now);
    return true;
}

void TradeOutcomes::committed(const std::string& proof, std::shared_ptr<const nlohmann::json> commit,
                              Clock::time_point now) {
    auto it = entries_.find(proof);
    if (it == entries_.end()) return; // forgotten before its commit: it stays unknown
    bytes_ -= cost(it->second);
    it->second.commit = std::move(commit);
    it->second.at = now; // kept for the whole time from the commit on
    bytes_ += cost(it->second);
    order_.emplace_back(now, proof);
    trim(now);
}

const TradeOutcomes::Entry* TradeOutcomes::find(const std::string& proof, Clock::time_point now) {
    trim(now);
    auto it = entries_.find(proof);
    return it == entries_.end() ? nullptr : &it->second;
}

void TradeOutcomes::expire(Clock::time_point now) { trim(now); }

void TradeOutcomes::forget(const std::string& proof) {
    auto it = entries_.find(proof);
    if (it == entries_.end()) return;
    bytes_ -= cost(it->second);
    entries_.erase(it);
}

void TradeOutcomes::trim(Clock::time_point now) {
    while (!order_.empty()) {
        auto& [at, proof] = order_.front();
        auto it = entries_.find(proof);
        const bool current = it != entries_.end() && it->second.at == at;
        if (current && now - at < keep_ && entries_.size() <= max_) break;
        if (current) forget(proof);
        order_.pop_front();
    }
}

} // namespace tavrin::roomd
