// The rewards panel's tiles and granting; see rewardsPanelScript.h.
#include "rewards/rewardsPanelScript.h"
#include "shell/Toast.h"
#include "shell/panelController.h"

#include "cards/cardLoader.h"
#include "data/Schema.h"
#include "data/coinManager.h"
#include "platform/core/Log.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/text/Color.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "rewards/RewardString.h"

namespace tavrin {

namespace {

Label* labelOf(View* v) { return firstLabelIn(v); }

// column decides whether the view shows, key which sprite it gets. They are separate because a
// position filter is matched to one of a few sprites, not used as a sprite name.
void showPicture(View* v, const std::string& column, const std::string& key) {
    if (!v)
        return;
    if (column.empty()) {
        v->setActive(false);
        return;
    }
    v->setActive(true);
    if (auto* p = v->component<Picture>())
        p->setSpriteKey(key);
}

} // namespace

void rewardsPanelScript::declare(ControllerDecl& s) {
    s.field("parent", parent);
    s.field("prefabCoins", prefabCoins);
    s.field("prefabPack", prefabPack);
    s.field("prefabPlayer", prefabPlayer);
    s.field("coinText", coinText);
    s.operation("fillRewardsScroll", [this](const BindArg& a) { fillRewardsScroll(a.asText()); });
    s.operation("dropRewards", [this](const BindArg& a) { dropRewards(a.asInt()); });
    s.operation("dropSelectedReward", [this](const BindArg& a) { dropSelectedReward(a.asText()); });
    s.operation("showCurrentDailyReward",
                [this](const BindArg& a) { showCurrentDailyReward(a.asInt()); });
}

// Each tile is named with its item text, and dropRewards and grantMarked later parse those names
// to learn what to grant. Renaming, adding or removing a tile therefore changes what is given.
void rewardsPanelScript::fillRewardsScroll(const std::string& rewards) {
    View* holder = parent.get();
    if (!holder)
        return;
    // Detached at once so the new tiles are the only children from here on.
    while (holder->childCount() > 0) {
        std::unique_ptr<View> old = holder->child(0)->detach();
        View::destroyRoot(std::move(old));
    }
    for (const auto& item : rewards::parseRewardString(rewards)) {
        // The tag is read from the text, not from kind, so a coin item whose amount does not read
        // still gets a tile although it grants nothing.
        std::string_view tag = std::string_view(item.text).substr(0, 2);
        if (tag == "co")
            addRewardCoins(item.text);
        else if (tag == "pa") {
            // A pack without a tile ends the fill: the items after it get no tiles either, so a
            // later dropRewards(0) does not grant them.
            if (!addRewardPack(item.text))
                break;
        } else if (tag == "pl")
            addRewardPlayer(item.text);
    }
}

void rewardsPanelScript::addRewardCoins(const std::string& item) {
    View* holder = parent.get();
    if (!holder || prefabCoins.empty())
        return;
    rewards::RewardItem r = rewards::parseRewardItem(item);
    View* tile = layout::instantiate(prefabCoins.key, *holder);
    tile->setName(item);
    if (Label* l = labelOf(tile->child(1)))
        l->setText(formatGrouped(r.coins));
}

// True only once the tile stands. The record is fetched before the tile is created, so that a
// failed lookup leaves no half-filled tile whose name would still be granted.
bool rewardsPanelScript::addRewardPack(const std::string& item) {
    View* holder = parent.get();
    if (!holder || prefabPack.empty())
        return false;
    rewards::RewardItem r = rewards::parseRewardItem(item);
    if (r.kind != rewards::RewardItem::Kind::Pack) {
        log::error("PackNotFound:" + item);
        return false;
    }
    std::optional<data::PackRecord> pack;
    try {
        db.OpenDB(data::infoDb);
        pack = db.selectSinglePack(r.packId);
        db.CloseDB();
    } catch (const std::exception& e) {
        db.CloseDB();
        log::error(std::string("PackNotFound:") + r.packId + ": " + e.what());
        return false;
    }
    if (!pack) {
        log::error("PackNotFound:" + r.packId);
        return false;
    }
    View* tile = layout::instantiate(prefabPack.key, *holder);
    tile->setName(item);
    if (Label* l = labelOf(tile->child(1)))
        l->setText("x" + std::to_string(r.count));
    if (View* picture = tile->child(0))
        setPackTextAndImages(*picture, *pack);
    return true;
}

// No catalogue lookup is made here, so the tile appears even for a key that names no card.
// Granting skips such an item because rewardCards leaves its slot empty.
void rewardsPanelScript::addRewardPlayer(const std::string& item) {
    View* holder = parent.get();
    if (!holder || prefabPlayer.empty())
        return;
    rewards::RewardItem r = rewards::parseRewardItem(item);
    View* tile = layout::instantiate(prefabPlayer.key, *holder);
    tile->setName(item);
    if (Label* l = labelOf(tile->child(1)))
        l->setText("x1");
    if (View* card = tile->child(0))
        if (auto* loader = card->component<cardLoader>())
            loader->setPlayerFromId(r.playerKey);
}

// Relies on the prefab's child order: 0 the name label, 1 the nation, 2 the league, 3 the
// position. An empty filter hides its picture.
void rewardsPanelScript::setPackTextAndImages(View& packPrefab, const data::PackRecord& pack) {
    if (auto* p = packPrefab.component<Picture>())
        p->setSpriteKey("Packs/pack" + pack.image);
    if (View* name = packPrefab.child(0)) {
        if (auto* l = name->component<Label>()) {
            l->setText(Texts::global().get("pack" + pack.id + "_Name"));
            if (auto c = parseHtmlColor(pack.labelColor))
                l->setColor(*c);
        }
        float y = 0.f;
        try {
            // stof throws on empty or non-numeric text, and y then stays 0, which puts the name
            // level with the pack picture's pivot.
            y = std::stof(pack.labelY.text);
        } catch (const std::exception&) {
        }
        name->setLocalPosition({5.f, y});
    }
    showPicture(packPrefab.child(1), pack.nationFilter,
                "Nations/" + pack.nationFilter);
    showPicture(packPrefab.child(2), pack.leagueFilter,
                "Leagues/" + pack.leagueFilter);
    std::string positions = pack.positionFilter;
    std::string key;
    // The order of the tests sets the priority when a filter lists several positions: one holding
    // both CB and CM takes the CM picture.
    if (positions.find("ST") != std::string::npos)
        key = "Positions/ST";
    else if (positions.find("CM") != std::string::npos)
        key = "Positions/CM";
    else if (positions.find("CB") != std::string::npos)
        key = "Positions/CB";
    // With no match the empty column hides the picture, even when the filter has text.
    showPicture(packPrefab.child(3), key.empty() ? std::string() : positions, key);
}

// day counts from 1, children from 0: day 3 lights the tile at index 2 and dims the rest to half.
// A day outside the tiles dims them all.
void rewardsPanelScript::showCurrentDailyReward(int day) {
    View* holder = parent.get();
    if (!holder)
        return;
    for (int i = 0; i < holder->childCount(); ++i) {
        View* tile = holder->child(i);
        auto* group = tile->component<OpacityGroup>();
        if (!group)
            group = &tile->addComponent<OpacityGroup>();
        if (i + 1 == day) {
            group->setAlpha(1.f);
            if (Label* l = labelOf(tile->child(2)))
                l->setText(Texts::global().get("today"));
        } else {
            group->setAlpha(0.5f);
        }
    }
}

void rewardsPanelScript::dropRewards(int dailyReward) {
    View* holder = parent.get();
    if (!holder)
        return;
    // 0 means the whole panel, any other value a tile's position from 1, so 3 picks child(2). A
    // position past the last tile gives nullptr and grants nothing.
    if (dailyReward != 0) {
        if (View* tile = holder->child(dailyReward - 1))
            dropSelectedReward(tile->name());
        return;
    }
    // Every tile of the panel in one transaction: a kill grants all or none.
    std::vector<rewards::RewardItem> items;
    for (const auto& c : holder->children())
        items.push_back(rewards::parseRewardItem(c->name()));
    confirm(items);
}

// Picks items as dropRewards does, but logs mark in the same transaction and holds the
// confirmation back in pending_. The result tells whether the transaction committed, not whether
// items arrived: with no matching tile the list is empty and the mark can still be logged.
bool rewardsPanelScript::grantMarked(int dailyReward, const std::string& mark) {
    View* holder = parent.get();
    std::vector<rewards::RewardItem> items;
    if (holder) {
        if (dailyReward != 0) {
            if (View* tile = holder->child(dailyReward - 1))
                items.push_back(rewards::parseRewardItem(tile->name()));
        } else {
            for (const auto& c : holder->children())
                items.push_back(rewards::parseRewardItem(c->name()));
        }
    }
    data::coinManager wallet(coinText);
    const std::int64_t before = wallet.balance();
    bool ok = false;
    std::vector<rewards::RewardItem> granted = rewards::grantRewards(items, db, mark, &ok);
    wallet.updateCoinText();
    // The player sees it arrive when the panel closes (onDisable).
    if (ok && !granted.empty())
        pending_ = Pending{before, wallet.balance(), std::move(granted)};
    return ok;
}

void rewardsPanelScript::onDisable() {
    if (!pending_)
        return;
    // Moved out and cleared before showing, so that a second disable does not repeat the
    // confirmation.
    Pending p = std::move(*pending_);
    pending_.reset();
    showConfirmation(p.before, p.after, p.granted);
}

void rewardsPanelScript::dropSelectedReward(const std::string& reward) {
    confirm({rewards::parseRewardItem(reward)});
}

// Grants without a mark and shows the result at once, unlike grantMarked. An empty result, whether
// from a failure or from skipped items, shows nothing.
void rewardsPanelScript::confirm(const std::vector<rewards::RewardItem>& items) {
    data::coinManager wallet(coinText);
    const std::int64_t before = wallet.balance();
    std::vector<rewards::RewardItem> granted = rewards::grantRewards(items, db);
    if (granted.empty())
        return;
    showConfirmation(before, wallet.balance(), granted);
}

void rewardsPanelScript::showConfirmation(std::int64_t before, std::int64_t after,
                                          const std::vector<rewards::RewardItem>& granted) {
    // The balance counts up to what arrived, and a toast says what it was.
    if (View* text = coinText.get())
        shell::countUpCoins(*text, before, after);
    // Uses the same text key as the pack tile, so toast and tile give one name.
    std::string summary = rewards::grantedSummary(
        granted, [](const std::string& id) { return Texts::global().get("pack" + id + "_Name"); });
    // Can be empty although something was granted: "co#0" is granted but adds no part.
    if (!summary.empty())
        shell::toast("<color=#FFDB57>" + summary + "</color>");
}

} // namespace tavrin
