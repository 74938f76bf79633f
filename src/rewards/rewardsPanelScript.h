// The rewards panel: turns a reward text into a row of tiles (coins, packs,
// players) under `parent` and grants what the tiles show. Each tile's name
// is its own reward item, so granting reads the names back; the daily
// reward panel uses the same component over seven tiles placed in the
// scene instead of built ones.
#pragma once

#include "data/dbAccess.h"
#include "platform/layout/Controller.h"
#include "rewards/RewardString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class rewardsPanelScript : public Controller {
public:
    // Layout values.
    ViewHandle parent;
    TemplateKey prefabCoins;
    TemplateKey prefabPack;
    TemplateKey prefabPlayer;
    ViewHandle coinText; // the screen's balance, refreshed after coins are granted (optional)

    data::dbAccess db;

    void declare(ControllerDecl& decl) override;

    // Destroys every tile, then adds one per known item in order. Building
    // stops at a pack item whose pack has no catalogue row (logged).
    void fillRewardsScroll(const std::string& rewards);
    void addRewardCoins(const std::string& rewardCoinsNum);
    // False when the pack has no catalogue row (no tile is added).
    bool addRewardPack(const std::string& rewardPackId);
    void addRewardPlayer(const std::string& rewardPlayerSet);
    // Dresses a pack picture (name, nation, league and position children)
    // from a packs row.
    static void setPackTextAndImages(View& packPrefab, const data::PackRecord& pack);

    // Daily panel: the tile at `day` (1-based) reads "today", the others are
    // dimmed to half opacity.
    void showCurrentDailyReward(int day);
    // 0 grants every tile in order; N grants only the N-th tile (1-based;
    // out of range grants nothing).
    void dropRewards(int dailyReward);
    void dropSelectedReward(const std::string& reward);
    // Grants tile `dailyReward` (1-based; 0 for every tile) with a clubLog
    // row of `mark` in one transaction, then refreshes the wallet text. For
    // a reward taken once (a day or ever): granted at the tap that takes it,
    // so a game closed while the panel shows keeps it, and the mark answers
    // "already taken" even if nothing else was noted. False when nothing was
    // granted or marked (the file failed; logged).
    bool grantMarked(int dailyReward, const std::string& mark);

    // The tiles under `parent` (nullptr when it is unset or gone).
    View* tiles() const { return parent.get(); }

    // A grant made while the panel shows is confirmed as it closes.
    void onDisable() override;

private:
    // Grants the items in one transaction; when something arrived, the coin
    // text counts up to the new balance and a toast says what came.
    void confirm(const std::vector<rewards::RewardItem>& items);
    void showConfirmation(std::int64_t before, std::int64_t after, const std::vector<rewards::RewardItem>& granted);

    struct Pending {
        std::int64_t before = 0, after = 0;
        std::vector<rewards::RewardItem> granted;
    };
    std::optional<Pending> pending_;
};

} // namespace tavrin
