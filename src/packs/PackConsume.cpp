// One transaction for paying a pack and adding its cards; see PackConsume.h.
#include "packs/PackConsume.h"

#include "platform/core/Log.h"

#include <charconv>
#include <exception>
#include <optional>

namespace tavrin::packs {

namespace {

// Catches the "ERROR:" lines the data layer writes when it swallows a
// failure, so a swallowed failure still rolls the transaction back.
class FailureWatch {
public:
    FailureWatch() {
        id_ = log::addListener([this](const std::string& line) {
            if (first_.empty() && line.rfind("ERROR:", 0) == 0) first_ = line;
        });
    }
    ~FailureWatch() { log::removeListener(id_); }
    FailureWatch(const FailureWatch&) = delete;
    FailureWatch& operator=(const FailureWatch&) = delete;
    const std::string& first() const { return first_; }

private:
    int id_ = 0;
    std::string first_;
};

std::int64_t ownedCount(const data::RecordMap& owned, const std::string& packId) {
    const data::Record* row = owned.find(packId);
    if (!row) return 0;
    const std::string count = data::text(*row, 1);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), v);
    return ec == std::errc() && end == count.data() + count.size() ? v : 0;
}

} // namespace

ConsumeResult consumePackAndAddCards(data::dbAccess& db, std::string_view packId, bool ownedPack,
                                     const std::vector<data::PlayerRecord>& cards) {
    ConsumeResult out;
    const std::string id(packId);
    try {
        db.OpenDB("saved20.db");
        FailureWatch watch;
        std::vector<bool> isNew;
        isNew.reserve(cards.size());
        {
            data::Transaction tx(db.dbcon());
            if (ownedPack) {
                if (ownedCount(db.selectAllMySavedPacks(), id) < 1)
                    throw data::DbError("no pack " + id + " left to open");
                db.removeMySavedPack(id);
            }
            for (const auto& card : cards) isNew.push_back(db.InsertIntoPlayerSave(card) == 1);
            if (!watch.first().empty()) throw data::DbError(watch.first());
            tx.commit();
        }
        out.ok = true;
        out.isNew = std::move(isNew);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    db.CloseDB();
    return out;
}

} // namespace tavrin::packs
