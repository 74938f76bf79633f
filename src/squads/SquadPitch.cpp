// The pitch of every squad screen as views.
#include "squads/SquadPitch.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/view/Controls.h"
#include "platform/view/Geometry.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "shell/lineObjectHolder.h"
#include "squads/cardChemistry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace tavrin::squads {

namespace {

// Builds the pitch as a tree of views and keeps it in step with the squad rules. createPitch makes
// a slot view per position and a line view per link; the card functions then fill, move, swap and
// remove cards, and updatePitch reads the cards back from the tree and shows what squadUpdate
// says. The order of children is the shared contract: in a slot 0 is the label, 1 the button and 2
// the card, while slots and lines follow the formation's order. The card functions leave lines and
// chemistry alone, so updatePitch has to run after them.
Color colorOf(const Rgba& c) {
    return Color{c.r, c.g, c.b, c.a};
}

// Goes from the last child to the first, so the indexes still to come stay valid even if a child
// leaves the list at once.
void clearChildren(View& v) {
    for (int i = v.childCount() - 1; i >= 0; --i)
        v.child(i)->destroy();
}

// The footprint of a slot around its point, in the pitch container's
// units, as the slot template and placeCard draw it: the card standing on
// the slot (kCardScale of a 300 x 420 card, centred kCardY above the point)
// and the position plate under it (110 x 44, 4 below the point).
constexpr float kCardHalfWidth = 0.5f * 300.f * kCardScale;
constexpr float kCardBottom = kCardY - 0.5f * 420.f * kCardScale;
constexpr float kCardTop = kCardY + 0.5f * 420.f * kCardScale;
constexpr float kPlateHalfWidth = 55.f;
constexpr float kPlateBottom = -26.f;
constexpr float kPlateTop = 18.f;
// Half the height of the pitch container the slots stand in.
constexpr float kPitchHalfHeight = 600.f;

// How far above `lower` a slot `dx` to its side must stand so that neither
// its card nor its plate covers the card below.
float clearanceAbove(float dx) {
    // A large negative gap means that the two slots are too far apart sideways to touch;
    // slotPlaces turns it into 0.
    float gap = -1e9f;
    if (dx < 2.f * kCardHalfWidth)
        gap = std::max(gap, kCardTop - kCardBottom);
    // The upper slot's plate is narrower than a card but hangs 26 below its point, so it needs
    // kCardTop + 26 of room above the lower point.
    if (dx < kCardHalfWidth + kPlateHalfWidth)
        gap = std::max(gap, kCardTop - kPlateBottom);
    return gap;
}

} // namespace

std::array<FormationSlot, kSlots> slotPlaces(const Formation& formation) {
    std::array<FormationSlot, kSlots> places = formation.slots;
    // Sorts indexes and not the places themselves, because links and callers address slots by
    // their position in the array.
    std::array<std::size_t, kSlots> order{};
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return places[a].y < places[b].y; });
    for (std::size_t k = 0; k < order.size(); ++k) {
        FormationSlot& upper = places[order[k]];
        for (std::size_t j = 0; j < k; ++j) {
            const FormationSlot& lower = places[order[j]];
            // Never below a slot that was lower: a row lifted over its
            // neighbours lifts them with it.
            const float gap = std::max(0.f, clearanceAbove(std::abs(upper.x - lower.x)));
            // Works upwards, so each lower slot already has its final height. If a slot at 100 was
            // lifted to 160, one that stood at 120 far to its side gets gap 0 and still moves to
            // 160.
            upper.y = std::max(upper.y, lower.y + gap);
        }
    }
    // Moved up past the top edge: the whole side comes down as far as the
    // lowest plate allows.
    float top = -kPitchHalfHeight, bottom = kPitchHalfHeight;
    for (const FormationSlot& p : places) {
        top = std::max(top, p.y + kCardTop);
        bottom = std::min(bottom, p.y + kPlateBottom);
    }
    // The smaller of the excess at the top and the room at the bottom. With the top at 640 and the
    // lowest plate at -570 the excess is 40 but the room 30, so the side comes down by 30.
    const float down = std::min(top - kPitchHalfHeight, bottom + kPitchHalfHeight);
    if (down > 0.f)
        for (FormationSlot& p : places)
            p.y -= down;
    return places;
}

// Compares card with card and card with plate in both directions. Two plates that touch are not
// reported.
bool slotsOverlap(const FormationSlot& a, const FormationSlot& b) {
    auto card = [](const FormationSlot& p) {
        return Rect(p.x - kCardHalfWidth, p.y + kCardBottom, 2.f * kCardHalfWidth, kCardTop - kCardBottom);
    };
    auto plate = [](const FormationSlot& p) {
        return Rect(p.x - kPlateHalfWidth, p.y + kPlateBottom, 2.f * kPlateHalfWidth, kPlateTop - kPlateBottom);
    };
    return card(a).overlaps(card(b)) || card(a).overlaps(plate(b)) || plate(a).overlaps(card(b));
}

std::vector<View*> createPitch(View& mySquad, View& myLines, const Formation& formation, float lineThickness,
                               const std::function<void(View& slot)>& onSlotPressed,
                               const std::string& slotPrefab) {
    OpacityGroup& squadGroup = groupOf(mySquad);
    OpacityGroup& lineGroup = groupOf(myLines);
    // Running fades are stopped before the alpha is set, or they would go on changing it while the
    // pitch is rebuilt.
    tweens().killTarget(&mySquad);
    tweens().killTarget(&myLines);
    squadGroup.setAlpha(0.f);
    lineGroup.setAlpha(0.f);
    clearChildren(mySquad);
    clearChildren(myLines);

    const std::array<FormationSlot, kSlots> places = slotPlaces(formation);
    std::vector<View*> slots;
    for (int i = 0; i < kSlots; ++i) {
        const FormationSlot& place = places[static_cast<std::size_t>(i)];
        View* slot = layout::instantiate(slotPrefab, mySquad);
        slot->setName(std::to_string(i + 1));
        slot->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        slot->setAnchoredPosition({place.x, place.y});
        slot->setRotation(0.f);
        if (!slot->child(0) || !slot->child(1))
            throw ViewError(slotPrefab + ": a slot needs its position label and its button");
        slot->child(0)->require<Label>().setText(place.position);
        Button& button = slot->child(1)->require<Button>();
        // The callback holds a handle instead of the pointer, so a press after the slot is gone
        // does nothing.
        ViewHandle handle(slot);
        if (onSlotPressed)
            button.onClick().set([handle, onSlotPressed] {
                if (View* s = handle.get())
                    onSlotPressed(*s);
            });
        syncSlotButton(*slot);
        slots.push_back(slot);
    }
    for (const FormationLink& link : formation.links) {
        View* a = slots[static_cast<std::size_t>(link.a)];
        View* b = slots[static_cast<std::size_t>(link.b)];
        // Uses the adjusted places, not the formation's own, so that lines still end on slots that
        // were lifted or lowered.
        LineGeometry g =
            lineGeometry(places[static_cast<std::size_t>(link.a)], places[static_cast<std::size_t>(link.b)]);
        View* line = myLines.createChild("line-" + link.pair);
        line->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        // The pivot is the middle of the left edge: the line starts on slot a and turns about that
        // point towards b.
        line->setPivot({0.f, 0.5f});
        line->setAnchoredPosition(a->anchoredPosition());
        line->setSizeDelta({g.length, lineThickness});
        line->setRotation(g.angleDegrees);
        Picture& pic = line->addComponent<Picture>();
        pic.setSpriteKey("UI/white");
        pic.setRaycastTarget(false);
        pic.setColor(colorOf(lineRgba(LineColour::Red)));
        auto& holder = line->addComponent<lineObjectHolder>();
        holder.obj1 = ViewHandle(a);
        holder.obj2 = ViewHandle(b);
        holder.linkStrength = -1;
    }
    // Runs while both groups are still transparent, so the starting colour and strength are
    // replaced before the fade shows them.
    updatePitch(mySquad, myLines, formation);
    tweenFade(squadGroup, 1.f, 0.3).setDelay(0.1);
    tweenFade(lineGroup, 1.f, 0.3).setDelay(0.1);
    return slots;
}

// A destroyed card counts as no card. removeCard depends on this, since it updates the button
// right after destroying the card.
View* cardInSlot(const View& slot) {
    View* c = slot.child(2);
    return c && !c->destroyed() ? c : nullptr;
}

View* slotOfCard(const View& card) {
    return card.parent();
}

// The button works and shows only while the slot is empty. Call this after each change that fills
// or empties a slot.
void syncSlotButton(View& slot) {
    View* b = slot.child(1);
    if (!b)
        return;
    const bool empty = cardInSlot(slot) == nullptr;
    if (auto* button = b->component<Button>())
        button->setInteractable(empty);
    // The empty card would show through a card that pulses.
    b->setActive(empty);
}

SquadUpdate updatePitch(View& mySquad, View& myLines, const Formation& formation) {
    // Holds the cards that the pitch points to; both live only for this call.
    std::array<SquadCard, kSlots> cards;
    Pitch pitch{};
    std::array<cardChemistry*, kSlots> chemistry{};
    for (int i = 0; i < kSlots && i < mySquad.childCount(); ++i) {
        View* card = cardInSlot(*mySquad.child(i));
        if (!card)
            continue;
        auto* loader = card->component<cardLoader>();
        // A card view without a player counts as an empty slot.
        if (!loader || !loader->currentPlayer)
            continue;
        cards[static_cast<std::size_t>(i)] = squadCard(*loader->currentPlayer);
        pitch[static_cast<std::size_t>(i)] = &cards[static_cast<std::size_t>(i)];
        chemistry[static_cast<std::size_t>(i)] = card->component<cardChemistry>();
    }
    SquadUpdate u = squadUpdate(formation, pitch);
    // Lines are matched to views by index alone, which holds because createPitch made them in the
    // order of formation.links.
    for (std::size_t l = 0; l < u.lines.size() && static_cast<int>(l) < myLines.childCount(); ++l) {
        View* line = myLines.child(static_cast<int>(l));
        if (auto* holder = line->component<lineObjectHolder>())
            holder->linkStrength = u.lines[l].strength;
        if (auto* pic = line->component<Picture>())
            pic->setColor(colorOf(lineRgba(u.lines[l].colour)));
    }
    for (std::size_t i = 0; i < kSlots; ++i)
        if (chemistry[i]) {
            chemistry[i]->positionChem = u.positionChem[i];
            chemistry[i]->linkChem = u.linkChem[i];
        }
    // A rating error is only logged; lines and chemistry have been updated and the result is still
    // returned.
    if (!u.ratingError.empty())
        log::error("ERROR:SquadRating: " + u.ratingError);
    return u;
}

void setBadge(View& badge, int value) {
    showBadge(badge, squads::badge(value));
}

void showBadge(View& badge, const Badge& b) {
    const int value = b.value;
    if (View* fill = badge.child(0)) {
        Picture& p = fill->require<Picture>();
        // Stops an animation begun by animateBadge, which would otherwise write over the values
        // set here.
        tweens().killTarget(fill);
        p.setColor(colorOf(b.colour));
        p.setFillAmount(b.fill);
    }
    if (View* number = badge.child(1)) {
        Label& l = number->require<Label>();
        tweens().killTarget(number);
        l.setText(std::to_string(value));
        // animateBadge hides the number until its fill is done, so a badge stopped halfway needs
        // its full alpha back.
        l.setAlpha(1.f);
    }
}

// Empties the badge, fills it in 0.5 seconds and then fades the number in over 0.3. Does nothing
// unless the badge has both children.
void animateBadge(View& badge, int value) {
    Badge b = squads::badge(value);
    View* fill = badge.child(0);
    View* number = badge.child(1);
    if (!fill || !number)
        return;
    Picture& p = fill->require<Picture>();
    Label& l = number->require<Label>();
    tweens().killTarget(fill);
    tweens().killTarget(number);
    l.setColor(Color{1.f, 1.f, 1.f, 0.f});
    l.setText(std::to_string(value));
    p.setColor(colorOf(b.colour));
    p.setFillAmount(0.f);
    // The fade starts later, when the badge may be gone, so the number is reached through a
    // handle.
    ViewHandle numberHandle(number);
    tweenFill(p, b.fill, 0.5).onComplete([numberHandle] {
        if (View* n = numberHandle.get())
            tweenFade(n->require<Label>(), 1.f, 0.3);
    });
}

// Adds the card as a child of the slot but does not update the slot's button; fillSlot does that
// once the player is set.
View* placeCard(View& slot, const std::string& cardPrefab) {
    View* card = layout::instantiate(cardPrefab, slot);
    card->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    card->setAnchoredPosition({0.f, kCardY});
    card->setLocalScale(kCardScale);
    if (auto* pic = card->component<Picture>()) {
        pic->setAlphaHitThreshold(0.1f);
        pic->setAlpha(1.f);
    }
    // updatePitch writes its chemistry values into this component and passes over cards that lack
    // it.
    if (!card->has<cardChemistry>())
        card->addComponent<cardChemistry>();
    return card;
}

data::PlayerMap pitchPlayers(View& mySquad) {
    data::PlayerMap players;
    for (int i = 0; i < mySquad.childCount(); ++i) {
        View* card = cardInSlot(*mySquad.child(i));
        auto* loader = card ? card->component<cardLoader>() : nullptr;
        if (loader && loader->currentPlayer) {
            // Collecting the players also renames each card view to its player key, so view names
            // and map keys agree.
            card->setName(data::playerKey(*loader->currentPlayer));
            players.insert(card->name(), *loader->currentPlayer);
        }
    }
    return players;
}

// Returns false before changing anything when the chosen view has no player. A card already in the
// slot is reused and only gets the new player; newCard is called for an empty slot and must return
// a view with a cardLoader.
bool fillSlot(View& slot, View& chosen, const std::function<View*(View& slot)>& newCard) {
    auto* from = chosen.component<cardLoader>();
    if (!from || !from->currentPlayer)
        return false;
    View* card = cardInSlot(slot);
    if (!card)
        card = newCard(slot);
    card->require<cardLoader>().copyPlayer(*from, false);
    card->setName(data::playerKey(*from->currentPlayer));
    syncSlotButton(slot);
    return true;
}

// The target slot must be empty: cardInSlot looks at child 2 only and would not see a second card.
// The old slot is read first, since setParent changes the parent.
void moveCard(View& card, View& slot) {
    View* from = slotOfCard(card);
    card.setParent(&slot);
    if (from)
        syncSlotButton(*from);
    syncSlotButton(slot);
}

// Both slots are read before either card moves. Both stay filled, so their buttons need no update.
void swapCards(View& a, View& b) {
    View* slotOfA = slotOfCard(a);
    View* slotOfB = slotOfCard(b);
    a.setParent(slotOfB);
    b.setParent(slotOfA);
}

void removeCard(View& card) {
    // Taken before destroy, as the slot is still needed to bring its button back.
    View* slot = slotOfCard(card);
    card.destroy();
    if (slot)
        syncSlotButton(*slot);
}

// Fades between 1 and 0.5 without end, 0.4 seconds each way, so it runs until stopPulse ends it.
void startPulse(View& card) {
    OpacityGroup& group = groupOf(card);
    group.setAlpha(1.f);
    tweenFade(group, 0.5f, 0.4).setLoops(-1, LoopType::Yoyo);
}

// Stops the fade first and then restores the alpha; otherwise the card would keep whatever the
// pulse had reached.
void stopPulse(View& card) {
    tweens().killTarget(&card);
    if (auto* group = card.component<OpacityGroup>())
        group->setAlpha(1.f);
}

// Children 0 and 4 show without a selection, 1 and 3 with one, and child 2 is left as it is. The
// bar must have all five, because none is tested for null.
void showSelectionBar(View& bar, bool cardSelected) {
    bar.child(0)->setActive(!cardSelected);
    bar.child(4)->setActive(!cardSelected);
    bar.child(1)->setActive(cardSelected);
    bar.child(3)->setActive(cardSelected);
}

} // namespace tavrin::squads
