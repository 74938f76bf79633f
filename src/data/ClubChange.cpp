// One transaction for a club change; see ClubChange.h.
#include "data/ClubChange.h"

#include "data/ClubLedger.h"
#include "platform/core/Log.h"

namespace tavrin::data {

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

} // namespace

ClubChangeResult changeClub(dbAccess& db, const std::function<void(dbAccess&)>& change) {
    ClubChangeResult out;
    try {
        db.OpenDB(savedDb);
        FailureWatch watch;
        Transaction tx(db.dbcon());
        change(db);
        if (!watch.first().empty()) throw DbError(watch.first());
        tx.commit();
        out.ok = true;
    } catch (const LedgerError& e) {
        out.refused = true;
        out.error = e.what();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    db.CloseDB();
    return out;
}

} // namespace tavrin::data
