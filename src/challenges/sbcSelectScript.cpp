// The challenge catalogue.
#include "challenges/sbcSelectScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "challenges/SbcCatalogue.h"
#include "challenges/SbcSubmit.h"
#include "data/PreferenceKeys.h"
#include "data/coinManager.h"
#include "data/dbAccess.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "rewards/rewardsPanelScript.h"
#include "shell/SoundManager.h"
#include "shell/Toast.h"
#include "shell/panelController.h"
#include "squads/SquadsData.h"

namespace tavrin {

namespace {

// Makes a missing layout field fail in awake() with its name in the message, so that the rest of
// the class can dereference the checked handles directly.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw ViewError(std::string("sbcSelectScript: ") + what + " is not set in the layout");
    return *h.get();
}

// The text of the first label in v (the view or below it).
void setFirstLabel(View* v, const std::string& text) {
    if (v)
        if (Label* l = firstLabelIn(v))
            l->setText(text);
}

} // namespace

void sbcSelectScript::declare(ControllerDecl& s) {
    s.field("categoryObject", categoryObject);
    s.field("subCategoryObject", subCategoryObject);
    s.field("selectionObject", selectionObject);
    s.field("categoryButtons", categoryButtons);
    s.field("zoomPanel", zoomPanel);
    s.field("sbcDonePanel", sbcDonePanel);
    s.field("sbcDoneMessage", sbcDoneMessage);
    s.field("coinText", coinText);
    s.field("subCategoryPrefab", subCategoryPrefab);
    s.field("selectionPrefab", selectionPrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.field("fullCardPrefab", fullCardPrefab);
    s.field("upgradeSbc", upgradeSbc);
    s.operation("categoryClick", [this](const BindArg& a) { categoryClick(a.asText()); });
    s.operation("backToCategory", [this] { backToCategory(); });
    s.operation("backToSubCategory", [this] { backToSubCategory(); });
}

// Fixes the shape both list levels share: a scroll view at element 0 whose content begins with
// EndlessImage. listOf() follows that path without null tests, and clearList() and the count
// methods recognise EndlessImage by name.
void sbcSelectScript::awake() {
    for (const ViewHandle* level : {&subCategoryObject, &selectionObject}) {
        View& v = required(*level, "subCategoryObject/selectionObject");
        if (!v.child(0) || !v.child(0)->require<ScrollView>().content())
            throw ViewError("sbcSelectScript: a list level needs its scroll view at element 0");
        View& content = *v.child(0)->require<ScrollView>().content();
        if (!content.child(0) || content.child(0)->name() != "EndlessImage")
            throw ViewError("sbcSelectScript: a list's first child must be EndlessImage");
    }
    required(categoryObject, "categoryObject");
    for (const auto& b : required(categoryButtons, "categoryButtons").children())
        if (!b->child(1))
            throw ViewError("sbcSelectScript: category button " + b->name() + " needs its count at element 1");
    required(zoomPanel, "zoomPanel").require<panelController>();
    required(sbcDonePanel, "sbcDonePanel").require<panelController>();
    sbcDonePanel.get()->require<rewardsPanelScript>();
    required(sbcDoneMessage, "sbcDoneMessage");
}

// Loads the catalogue and the solved records once; later clicks work from these members. Then it
// either opens the categories or, coming back from a challenge, rebuilds the group and challenge
// lists so that the back steps find them filled.
void sbcSelectScript::start() {
    data::coinManager coins;
    coins.setCoinText(coinText);
    coins.updateCoinText();
    squads::ensureDatabases();
    {
        data::dbAccess db;
        db.OpenDB("info20.db");
        subCategorySbc = db.SelectSubCategorySBC();
        selectionSbc = db.SelectSelectionSBC();
        db.CloseDB();
        db.OpenDB("saved20.db");
        savedSbc = db.SelectSavedSBC();
        db.CloseDB();
    }
    // categoryClick() reads these labels to tell whether a category is empty, so they must be
    // written before a click can arrive.
    setCategoryCounts();
    for (View* v : {categoryObject.get(), subCategoryObject.get(), selectionObject.get()})
        v->setActive(false);
    const std::string back = data::prefs::sbcOverride.get();
    if (!back.empty()) {
        // Cleared as soon as it is read, so the next ordinary visit starts at the categories.
        data::prefs::sbcOverride.set("");
        data::dbAccess db;
        db.OpenDB("info20.db");
        overrideSbc = db.getChoosenSbcSelection(back);
        overrideSbcCategory = overrideSbc.empty() ? data::Record{} : db.getChoosenSbcCategory(data::text(overrideSbc, 5));
        db.CloseDB();
    }
    // Both rows are needed: the challenge gives the group through column 5, and the group gives
    // the category through column 4. If either is missing the categories open instead.
    if (!overrideSbc.empty() && !overrideSbcCategory.empty()) {
        const std::string category = data::text(overrideSbcCategory, 4);
        // Set before the lists are counted, because both count methods compare this preference
        // with upgradeSbc.
        data::prefs::clickedCategory.set(category);
        View& groups = listOf(subCategoryObject);
        for (const data::Record& g : subCategorySbc)
            if (data::text(g, 4) == category)
                buildEntry(groups, subCategoryPrefab, g, true);
        setSubCategoryObjectCounts();
        // Tested again because setSubCategoryObjectCounts() clears overrideSbc when it finds a
        // group that has just been completed. The group list is then shown behind the reward panel
        // instead of the challenges of a finished group.
        if (!overrideSbc.empty()) {
            // Puts the group list back to the scroll position selectionClick() stored, ready for
            // when the player steps back to it.
            groups.setAnchoredPosition({groups.anchoredPosition().x,
                                        static_cast<float>(data::prefs::subCategoryY.get())});
            View& list = listOf(selectionObject);
            for (const data::Record& s : selectionSbc)
                if (data::text(s, 5) == data::text(overrideSbc, 5))
                    buildEntry(list, selectionPrefab, s, false);
            setSelectionObjectCounts();
            fadeIn(*selectionObject.get());
        } else {
            fadeIn(*subCategoryObject.get());
        }
        return;
    }
    overrideSbc.clear();
    fadeIn(*categoryObject.get());
}

View& sbcSelectScript::listOf(const ViewHandle& level) const {
    return *level.get()->child(0)->require<ScrollView>().content();
}

// Checks the deepest level first because two levels are active during a transition; the deeper one
// wins, whichever way the step goes.
int sbcSelectScript::level() const {
    if (selectionObject.get()->activeSelf())
        return 2;
    if (subCategoryObject.get()->activeSelf())
        return 1;
    return 0;
}

void sbcSelectScript::fadeIn(View& v) {
    v.setActive(true);
    OpacityGroup& g = groupOf(v);
    g.setAlpha(0.f);
    tweenFade(g, 1.f, kFade);
}

// transition_ makes the click and back methods return until the fade ends, so a list cannot be
// built twice or two steps overlap. It is cleared before done() runs, so the callback may start
// the next step.
void sbcSelectScript::fadeOut(View& v, std::function<void()> done) {
    transition_ = true;
    OpacityGroup& g = groupOf(v);
    // Turned on again when the fade completes; otherwise the level would be dead the next time it
    // is shown.
    g.setInteractable(false);
    tweenFade(g, 0.f, kFade).onComplete([this, &g, done = std::move(done)] {
        g.setInteractable(true);
        transition_ = false;
        done();
    });
}

// The handles are captured by reference and used after the fade, so pass members of this object
// and not temporaries.
void sbcSelectScript::stepInto(const ViewHandle& from, const ViewHandle& to) {
    to.get()->setActive(true);
    groupOf(*to.get()).setAlpha(0.f);
    fadeOut(*from.get(), [this, &from, &to] {
        from.get()->setActive(false);
        fadeIn(*to.get());
    });
}

// Unlike stepInto(), this empties the level being left. The list is cleared after the fade, so
// entries do not vanish in view, and it has to be cleared because the next build appends to
// whatever is there.
void sbcSelectScript::stepBack(const ViewHandle& from, const ViewHandle& to) {
    to.get()->setActive(true);
    groupOf(*to.get()).setAlpha(0.f);
    fadeOut(*from.get(), [this, &from, &to] {
        fadeIn(*to.get());
        clearList(listOf(from));
        from.get()->child(0)->require<ScrollView>().setVerticalNormalizedPosition(1.f);
        from.get()->setActive(false);
    });
}

// EndlessImage is hidden and kept, since it belongs to the layout and not to the built entries.
// Counting down keeps the indices valid while children go away.
void sbcSelectScript::clearList(View& content) {
    for (int i = content.childCount() - 1; i >= 0; --i) {
        View* c = content.child(i);
        if (c->name() == "EndlessImage")
            c->setActive(false);
        else
            c->destroy();
    }
}

// Serves groups and challenges alike, as both rows use the same columns: 0 id, 1 picture, 2 title,
// 3 description, 6 reward. The entry is named after the id, and the count methods later find its
// record by that name.
void sbcSelectScript::buildEntry(View& content, const TemplateKey& prefab, const data::Record& row, bool group) {
    View* entry = layout::instantiate(prefab.key, content);
    const std::string id = data::text(row, 0);
    entry->setName(id);
    setFirstLabel(entry->child(2), data::text(row, 2));
    setFirstLabel(entry->child(3), data::text(row, 3));
    if (View* picture = entry->child(0))
        setPicture(*picture, data::text(row, 1));
    if (View* reward = entry->child(4))
        getRewardText(*reward, data::text(row, 6));
    if (!entry->has<Button>())
        entry->addComponent<Button>();
    // Captures the id by value because the handler runs long after this call. The group flag
    // decides whether a press opens the group's challenges or the challenge itself.
    entry->require<Button>().onClick().set([this, id, group] {
        SoundManager::play(SoundManager::Button);
        if (group)
            subCategoryClick(id);
        else
            selectionClick(id);
    });
}

void sbcSelectScript::setCategoryCounts() {
    Texts& t = Texts::global();
    for (const auto& b : categoryButtons.get()->children()) {
        // The button's name is the category itself, so renaming a button in the layout changes
        // which challenges it counts and opens.
        const challenges::SolvedCount c = challenges::categoryCount(subCategorySbc, selectionSbc, savedSbc, b->name());
        setFirstLabel(b->child(1), challenges::countText(c, b->name() == upgradeSbc, t.get("solved"), t.get("availableSbc")));
    }
}

void sbcSelectScript::categoryClick(const std::string& category) {
    if (transition_)
        return;
    View* button = categoryButtons.get()->find(category);
    Label* count = button ? firstLabelIn(button->child(1)) : nullptr;
    // Tests the start of the label: "0/0 ..." is refused as empty, while "0/5 ..." goes on. The
    // count text must therefore keep its numbers at the front.
    if (!count || count->text().rfind("0/0", 0) == 0) {
        Alerts::global().show("Alert", Texts::global().get("noSbc"));
        return;
    }
    data::prefs::clickedCategory.set(category);
    View& groups = listOf(subCategoryObject);
    for (const data::Record& g : subCategorySbc)
        if (data::text(g, 4) == category)
            buildEntry(groups, subCategoryPrefab, g, true);
    // Counted while the level is still hidden, so it fades in with finished labels. This call can
    // also open a reward panel for a completed group.
    setSubCategoryObjectCounts();
    stepInto(categoryObject, subCategoryObject);
}

// Writes each group's count and also pays completed groups. A group with all its challenges solved
// but no record of its own in savedSbc has not had its reward yet, and its reward panel opens
// here.
void sbcSelectScript::setSubCategoryObjectCounts() {
    Texts& t = Texts::global();
    const bool upgrade = data::prefs::clickedCategory.get() == upgradeSbc;
    for (const auto& entry : listOf(subCategoryObject).children()) {
        // An entry already destroyed can still be among the children, so it is passed over along
        // with the fixed image.
        if (entry->name() == "EndlessImage" || entry->destroyed())
            continue;
        const challenges::SolvedCount c = challenges::groupCount(selectionSbc, savedSbc, entry->name());
        if (!c.complete()) {
            setFirstLabel(entry->child(1), challenges::countText(c, upgrade, t.get("solved"), t.get("availableSbc")));
            continue;
        }
        setFirstLabel(entry->child(1), "<color=#FFDB57>" + std::to_string(c.solved) + "/" + std::to_string(c.total) +
                                     "</color>\n " + t.get("solved"));
        // The group has its own record, so its reward was paid before.
        if (savedSbc.contains(entry->name()))
            continue;
        // Just completed: the reward panel, paid when it closes.
        const data::Record* row = nullptr;
        for (const data::Record& g : subCategorySbc)
            if (data::text(g, 0) == entry->name()) {
                row = &g;
                break;
            }
        if (!row)
            continue;
        // Tells start(), which may be the caller, to show the groups and not the challenges of the
        // group just finished.
        overrideSbc.clear();
        // A copy for the close handler, which runs after this method has returned and row is gone.
        const data::Record group = *row;
        setFirstLabel(sbcDoneMessage.get(), t.format("sbcSolvedText", data::text(group, 2)));
        View& panel = *sbcDonePanel.get();
        panel.require<rewardsPanelScript>().fillRewardsScroll(data::text(group, 6));
        auto& controller = panel.require<panelController>();
        // The payment happens on closing. If it is refused, savedSbc is left alone, so the group
        // still counts as unpaid and its panel comes up again the next time the list is built.
        controller.closeFunction = [this, group] {
            data::dbAccess db;
            challenges::SubmitResult r = challenges::completeGroup(db, group);
            if (!r.ok) {
                Alerts::global().show("Alert", Texts::global().get("sbcSubmitFailed"));
                return;
            }
            const std::string id = data::text(group, 0);
            // Mirrors the new record in memory, since the database is read once in start().
            // Without it the next build would offer the reward again and subCategoryClick() would
            // still open the group.
            savedSbc.insert(id, data::Record{data::Field(id), data::Field(data::text(group, 4)),
                                             data::Field(data::text(group, 5))});
            if (!r.granted.empty())
                shell::toast(rewards::grantedSummary(r.granted, [](const std::string& packId) {
                    return Texts::global().get("pack" + packId + "_Name");
                }));
            data::coinManager coins;
            coins.setCoinText(coinText);
            coins.updateCoinText();
        };
        panel.setActive(true);
        controller.showPanel(0.2);
        break; // one panel at a time; the next group shows when the list is built again
    }
}

void sbcSelectScript::subCategoryClick(const std::string& group) {
    if (transition_)
        return;
    // Completed groups and solved challenges share this map, so the same lookup serves here with a
    // group id and in selectionClick() with a challenge id.
    if (savedSbc.contains(group)) {
        Alerts::global().show("Alert", Texts::global().get("sbcSolvedError"));
        return;
    }
    View& list = listOf(selectionObject);
    for (const data::Record& s : selectionSbc)
        if (data::text(s, 5) == group)
            buildEntry(list, selectionPrefab, s, false);
    // Must follow the build, since it walks the entries just added and matches them by name.
    setSelectionObjectCounts();
    stepInto(subCategoryObject, selectionObject);
}

void sbcSelectScript::setSelectionObjectCounts() {
    const bool upgrade = data::prefs::clickedCategory.get() == upgradeSbc;
    for (const auto& entry : listOf(selectionObject).children()) {
        if (entry->name() == "EndlessImage" || entry->destroyed())
            continue;
        if (View* marker = entry->child(1)) {
            const bool solved = savedSbc.contains(entry->name());
            // In the upgrade category the marker stays hidden even for an entry with a record.
            marker->setActive(solved && !upgrade);
            if (solved)
                if (auto* pic = marker->component<Picture>())
                    pic->setSpriteKey("Sbc/isSolved");
        }
    }
}

void sbcSelectScript::selectionClick(const std::string& id) {
    if (transition_)
        return;
    if (savedSbc.contains(id)) {
        Alerts::global().show("Alert", Texts::global().get("sbcSolvedError"));
        return;
    }
    // Stored for the return trip: the scene is loaded anew, and start() reads this position after
    // rebuilding the groups.
    data::prefs::subCategoryY.set(listOf(subCategoryObject).anchoredPosition().y);
    // Must be set before the load, as the challenge screen picks its challenge from this
    // preference in start().
    data::prefs::choosenSbc.set(id);
    Engine::current().scenes().load("Sbc");
}

void sbcSelectScript::backToCategory() {
    if (transition_)
        return;
    // Counted again because completing a group may have added to savedSbc since the buttons were
    // last labelled.
    setCategoryCounts();
    stepBack(subCategoryObject, categoryObject);
}

void sbcSelectScript::backToSubCategory() {
    if (transition_)
        return;
    stepBack(selectionObject, subCategoryObject);
}

// The code has the form kind#value: "n#12" shows the sprite Nations/12 in the frame, "p#..." a
// player card that can be pressed. Frame and card holder are hidden first, so an unknown kind
// shows neither.
void sbcSelectScript::setPicture(View& image, const std::string& code) {
    View* frame = image.child(0);
    View* cardHolder = image.child(1);
    if (!frame || !cardHolder)
        return;
    frame->setActive(false);
    cardHolder->setActive(false);
    for (const auto& c : frame->children())
        c->setActive(false);
    const std::size_t hash = code.find('#');
    // Without a '#' find() gives npos, so the whole code becomes the kind and the value is empty.
    const std::string kind = code.substr(0, hash);
    const std::string value = hash == std::string::npos ? "" : code.substr(hash + 1);
    // Shows the frame with its plain background and one of its children. An empty sprite leaves
    // that child's picture alone, which kind "t" uses because its child carries text.
    auto framed = [&](int child, const std::string& sprite) {
        frame->setActive(true);
        frame->require<Picture>().setSpriteKey("Sbc/emptySelection");
        if (View* c = frame->child(child)) {
            c->setActive(true);
            if (!sprite.empty())
                c->require<Picture>().setSpriteKey(sprite);
        }
    };
    if (kind == "r") {
        frame->setActive(true);
        if (!frame->require<Picture>().setSpriteKey("Sbc/" + value))
            log::warning("WARNING:PictureNotFound:Sbc/" + value);
    } else if (kind == "p") {
        cardHolder->setActive(true);
        View* card = layout::instantiate(smallCardPrefab.key, *cardHolder);
        card->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        // Scales the card to the holder's height on a base of 420: a holder 210 high gives a scale
        // of 0.5.
        card->setLocalScale(cardHolder->sizeDelta().y / 420.f);
        card->require<cardLoader>().setPlayerFromId(value, false, false);
        if (!card->has<Button>())
            card->addComponent<Button>();
        // A handle instead of a reference, since the press comes later and the card may be gone by
        // then; the handler tests it.
        ViewHandle handle(*card);
        card->require<Button>().onClick().set([this, handle] {
            if (View* c = handle.get())
                showZoomPlayerPanel(*c);
        });
    } else if (kind == "n") {
        framed(0, "Nations/" + value);
    } else if (kind == "c") {
        framed(1, "Clubs/" + value);
    } else if (kind == "l") {
        framed(2, "Leagues/" + value);
    } else if (kind == "t") {
        framed(3, "");
        setFirstLabel(frame->child(3), value);
    }
}

// An empty reward leaves the prefab's own text in place. Pack and player names are looked up
// through callbacks, so players20.db is opened only when the label asks for a player.
void sbcSelectScript::getRewardText(View& textObj, const std::string& rewards) {
    if (rewards.empty())
        return;
    const std::string label = challenges::rewardLabel(
        rewards, Texts::global().get("rewards"),
        [](const std::string& packId) { return Texts::global().get("pack" + packId + "_Name"); },
        [](const std::string& key) {
            data::dbAccess db;
            db.OpenDB("players20.db");
            std::optional<data::PlayerRecord> r = db.selectSinglePlayer(key);
            db.CloseDB();
            // A player without a row or without a name is shown by its key, so the reward line is
            // not left blank.
            return r && !r->isNull(data::PlayerRecord::Name) ? r->name : key;
        });
    setFirstLabel(&textObj, label);
}

// Removes the card of the previous zoom first, then fills a full-size card from the pressed card's
// own loader and shows the panel.
void sbcSelectScript::showZoomPlayerPanel(View& card) {
    View& panel = *zoomPanel.get();
    View* holder = panel.child(1);
    if (!holder)
        return;
    for (int i = holder->childCount() - 1; i >= 0; --i)
        holder->child(i)->destroy();
    View* full = layout::instantiate(fullCardPrefab.key, *holder);
    full->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    full->require<cardLoader>().copyPlayer(card.require<cardLoader>(), true);
    panel.setActive(true);
    panel.require<panelController>().showPanel(0.0);
}

} // namespace tavrin
