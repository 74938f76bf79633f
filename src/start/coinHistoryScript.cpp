// The coin history screen; see coinHistoryScript.h.
#include "start/coinHistoryScript.h"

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

namespace tavrin {

namespace {

constexpr Color kGain{0x3D / 255.f, 0xDC / 255.f, 0x84 / 255.f, 1.f};
constexpr Color kLoss{1.f, 0x4D / 255.f, 0x4D / 255.f, 1.f};

void setText(View* v, const std::string& text) {
    if (v) v->require<Label>().setText(text);
}

// The movements of the club, or none when there is no club file yet (it is
// not created here) or it cannot be read (logged).
std::vector<data::LedgerEntry> readMovements(int limit) {
    const auto file = paths::data() / data::savedDb;
    if (!std::filesystem::exists(file)) return {};
    try {
        data::Connection saved(file);
        data::Statement has(saved, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ledger'");
        if (!has.step()) return {};
        has.finalize();
        return data::recentMovements(saved, limit);
    } catch (const std::exception& e) {
        log::error(std::string("coin history: ") + e.what());
        return {};
    }
}

} // namespace

void coinHistoryScript::declare(ControllerSpec& s) {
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

void coinHistoryScript::update(double) {
    Engine* e = Engine::currentOrNull();
    if (e && e->backPressed()) goBack();
}

void coinHistoryScript::fillHistory() {
    View& content = *list.get()->require<ScrollView>().content();
    for (int i = content.childCount() - 1; i >= 0; --i) content.child(i)->destroy();
    rows_ = 0;
    for (const auto& entry : readMovements(kShown)) {
        const start::MovementText t = start::describeMovement(entry, Texts::global());
        View* row = layout::instantiate(rowPrefab.key, content);
        row->setName(std::to_string(entry.id));
        setText(row->child(0), t.title);
        setText(row->child(1), t.when);
        setText(row->child(2), t.amount);
        if (View* amount = row->child(2)) amount->require<Label>().setColor(t.gain ? kGain : kLoss);
        setText(row->child(3), t.balance);
        ++rows_;
    }
    emptyState.get()->setActive(rows_ == 0);
    list.get()->setActive(rows_ > 0);
}

void coinHistoryScript::goBack() {
    if (leaving_) return;
    leaving_ = true;
    SoundManager::play(SoundManager::Button);
    Engine::current().scenes().load(backSceneName);
}

} // namespace tavrin
