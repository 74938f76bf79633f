// The coin history screen; see coinHistoryScript.h.
#include "start/coinHistoryScript.h"
#include "platform/view/ViewText.h"

#include "data/ClubLedger.h"
#include "data/Schema.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/view/Label.h"
#include "platform/view/ScrollView.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"
#include "start/CoinHistoryRules.h"

#include <map>

namespace tavrin {

namespace {

// Shows the club's latest coin movements as rows built from a prefab. fillHistory clears the list,
// has readMovements load the ledger entries and the names of traded cards from the databases, and
// lets describeMovement word each row. The names are gathered before any row is made, so building
// rows needs no database. The screen is left through goBack, by the bound operation or the back
// key.
constexpr Color kGain{0x3D / 255.f, 0xDC / 255.f, 0x84 / 255.f, 1.f};
constexpr Color kLoss{1.f, 0x4D / 255.f, 0x4D / 255.f, 1.f};

// The name of the card "ID:CLASSID" as the club holds it, else as the
// catalogue has it (a card sold to its last copy); empty when neither knows
// it. The class is a table name, so only a plain code is looked up.
std::string cardNameIn(const data::Connection& saved, const std::filesystem::path& catalogue, const std::string& key) {
    // Expects a key from cardKeyOf, which ensures digits before the colon: "395:ts" splits into
    // 395 and "ts".
    const auto colon = key.find(':');
    const std::string cls = key.substr(colon + 1);
    const auto id = std::stoll(key.substr(0, colon));
    data::Statement own(saved, "SELECT NAME FROM savedPlayers WHERE ID = ? AND CLASSID = ?");
    own.bind(1, data::SqlValue(static_cast<std::int64_t>(id)));
    own.bind(2, data::SqlValue(cls));
    if (own.step())
        if (auto name = own.column(0)) return *name;
    own.finalize();
    if (cls.empty() || cls.size() > 4 || cls.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos ||
        !std::filesystem::exists(catalogue))
        return {};
    data::Connection players(catalogue);
    // SQLite cannot prepare a SELECT on a table that does not exist, so the schema is asked first.
    data::Statement has(players, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    has.bind(1, data::SqlValue(cls));
    if (!has.step()) return {};
    has.finalize();
    // A table name cannot be a bound parameter, so cls is put into the SQL itself. The test above,
    // one to four lower-case letters, must stay ahead of this line; it keeps quotes out of the
    // statement.
    data::Statement card(players, "SELECT NAME FROM \"" + cls + "\" WHERE ID = ?");
    card.bind(1, data::SqlValue(static_cast<std::int64_t>(id)));
    if (card.step())
        if (auto name = card.column(0)) return *name;
    return {};
}

struct Movements {
    std::vector<data::LedgerEntry> entries;
    std::map<std::string, std::string> cardNames; // by key, of the cards the trades name
};

// The movements of the club, or none when there is no club file yet (it is
// not created here) or it cannot be read (logged).
Movements readMovements(int limit) {
    const auto file = paths::data() / data::savedDb;
    if (!std::filesystem::exists(file)) return {};
    // Declared outside the try, so entries already read are still returned when a later name
    // lookup throws. Cards without a name then get the general title.
    Movements out;
    try {
        data::Connection saved(file);
        data::Statement has(saved, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ledger'");
        if (!has.step()) return {};
        has.finalize();
        out.entries = data::recentMovements(saved, limit);
        for (const auto& e : out.entries) {
            const std::string key = start::cardKeyOf(e.paidFor);
            // A card traded several times is looked up once. An empty name is stored as well, so
            // an unknown card is not searched for again.
            if (!key.empty() && !out.cardNames.count(key))
                out.cardNames[key] = cardNameIn(saved, paths::data() / data::playersDb, key);
        }
    } catch (const std::exception& e) {
        log::error(std::string("coin history: ") + e.what());
    }
    return out;
}

} // namespace

void coinHistoryScript::declare(ControllerDecl& s) {
    s.field("list", list);
    s.field("emptyState", emptyState);
    s.field("coinText", coinText);
    s.field("clubNameText", clubNameText);
    s.field("rowPrefab", rowPrefab);
    s.field("backSceneName", backSceneName);
    s.operation("fillHistory", [this] { fillHistory(); });
    s.operation("goBack", [this] { goBack(); });
}

void coinHistoryScript::awake() {
    // fillHistory uses the list, its content and emptyState without tests, relying on these
    // checks.
    if (!list.get() || !list.get()->require<ScrollView>().content())
        throw std::runtime_error("coinHistoryScript: list needs a scroll view with its content");
    if (!emptyState.get()) throw std::runtime_error("coinHistoryScript: emptyState is not set in the layout");
    if (rowPrefab.empty()) throw std::runtime_error("coinHistoryScript: rowPrefab must be set");
    coins_.setCoinText(coinText);
}

void coinHistoryScript::start() {
    showClubName(clubNameText);
    coins_.updateCoinText();
    fillHistory();
}

// Polls the back key; with no engine present it does nothing.
void coinHistoryScript::update(double) {
    Engine* e = Engine::currentOrNull();
    if (e && e->backPressed()) goBack();
}

void coinHistoryScript::fillHistory() {
    View& content = *list.get()->require<ScrollView>().content();
    // Goes from last to first, so removing a child does not shift the indexes still to be visited.
    for (int i = content.childCount() - 1; i >= 0; --i) content.child(i)->destroy();
    rows_ = 0;
    const Movements movements = readMovements(kShown);
    // Holds movements by reference, so it must not outlive this call; describeMovement uses it
    // only while wording a row.
    const start::CardNameLookup cardName = [&movements](const std::string& key) {
        const auto it = movements.cardNames.find(key);
        return it == movements.cardNames.end() ? std::string() : it->second;
    };
    for (const auto& entry : movements.entries) {
        const start::MovementText t = start::describeMovement(entry, Texts::global(), cardName);
        View* row = layout::instantiate(rowPrefab.key, content);
        row->setName(std::to_string(entry.id));
        setText(row->child(0), t.title);
        setText(row->child(1), t.when);
        setText(row->child(2), t.amount);
        if (View* amount = row->child(2)) amount->require<Label>().setColor(t.gain ? kGain : kLoss);
        setText(row->child(3), t.balance);
        ++rows_;
    }
    // The list and the empty message are switched as opposites. No club file, no ledger table and
    // an unreadable ledger all end here with zero rows and show the message.
    emptyState.get()->setActive(rows_ == 0);
    list.get()->setActive(rows_ > 0);
}

void coinHistoryScript::goBack() {
    // The back key and the operation can both arrive before the scene changes; the flag lets only
    // the first play the sound and load the scene.
    if (leaving_) return;
    leaving_ = true;
    SoundManager::play(SoundManager::Button);
    Engine::current().scenes().load(backSceneName);
}

} // namespace tavrin
