// Binding a player record to a card view.
#include "cards/cardLoader.h"

#include "cards/playerImageLoader.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"

#include <array>

namespace tavrin {

namespace {

// Gives nullptr for an unset or destroyed view and for a view without a Label. setText and
// setColor accept that, so a template may leave out text objects.
Label* labelOf(const ViewHandle& h) {
    View* v = h.get();
    return v ? v->component<Label>() : nullptr;
}

void setText(const ViewHandle& h, const std::string& text) {
    if (Label* l = labelOf(h))
        l->setText(text);
}

void setColor(Label* l, const Color& c) {
    if (l)
        l->setColor(c);
}

// Both arrays follow the index order of attributeValue(). The same slot changes meaning with the
// position: index 0 reads PAC on an outfield card and DIV on a goalkeeper's.
constexpr std::array<const char*, 6> kOutfieldLabels = {"PAC", "SHO", "PAS", "DRI", "DEF", "PHY"};
constexpr std::array<const char*, 6> kKeeperLabels = {"DIV", "HAN", "KIC", "REF", "SPE", "POS"};

// Runs one query on a database opened for it; the database is closed again
// whether the query returns or throws.
template <class Query>
auto queryClosing(data::dbAccess& db, std::string_view file, Query&& query) {
    // Opening stands outside the try, so CloseDB is not called when OpenDB itself throws. The
    // query's result is held by value in a local until the database is closed, so it must not
    // refer to data that ends with the connection.
    db.OpenDB(file);
    try {
        auto result = query();
        db.CloseDB();
        return result;
    } catch (...) {
        db.CloseDB();
        throw;
    }
}

} // namespace

void cardLoader::declare(ControllerDecl& s) {
    s.field("isFullCard", isFullCard);
    s.field("playerFaderObject", playerFaderObject);
    s.field("playerRatingObject", playerRatingObject);
    s.field("playerPositionObject", playerPositionObject);
    s.field("playerNameObject", playerNameObject);
    s.field("playerPaceObject", playerPaceObject);
    s.field("playerShootObject", playerShootObject);
    s.field("playerPassingObject", playerPassingObject);
    s.field("playerDribblingObject", playerDribblingObject);
    s.field("playerDefensiveObject", playerDefensiveObject);
    s.field("playerPhysicalObject", playerPhysicalObject);
    s.field("lines", lines);
    s.field("countObject", countObject);
}

void cardLoader::awake() {
    // The binding and copying steps and images() dereference this pointer without a check, so
    // awake() has to run before them.
    images_ = &view().require<playerImageLoader>();
    // The count badge stays hidden until setCount() is called.
    if (View* c = countObject.get())
        c->setActive(false);
}

std::string cardLoader::quality() const {
    return currentPlayer ? currentPlayer->quality : "";
}

Label* cardLoader::attributeValue(int index) const {
    const ViewHandle* objects[6] = {&playerPaceObject,      &playerShootObject,
                                    &playerPassingObject,   &playerDribblingObject,
                                    &playerDefensiveObject, &playerPhysicalObject};
    // An index outside 0 to 5 gives nullptr, as does a missing object, so callers check the result
    // before using it.
    return index >= 0 && index < 6 ? labelOf(*objects[index]) : nullptr;
}

Label* cardLoader::attributeLabel(int index) const {
    Label* value = attributeValue(index);
    View* first = value ? value->view().child(0) : nullptr;
    return first ? first->component<Label>() : nullptr;
}

void cardLoader::copyFields(const data::PlayerRecord& r) {
    // The text fields are copies and are what the label steps display, not the record itself.
    // Attributes 0 to 5 go into the fields pace to physical for goalkeepers too; the labels alone
    // differ. A card value that is null becomes 0.
    currentPlayerId = r.key();
    Name = r.name;
    Rating = r.rating.text;
    Position = r.position;
    Pace = r.attributes[0].text;
    Shoot = r.attributes[1].text;
    Passing = r.attributes[2].text;
    Dribbling = r.attributes[3].text;
    Defending = r.attributes[4].text;
    Physical = r.attributes[5].text;
    Nation = r.nation;
    Club = r.club;
    Face = r.face;
    League = r.league;
    cardValue = r.value.valueOr(0);
}

bool cardLoader::setPlayer(data::PlayerRecord record, bool dontShowImages, bool dontShowTexts) {
    return setPlayer(std::make_shared<const data::PlayerRecord>(std::move(record)), dontShowImages,
                     dontShowTexts);
}

bool cardLoader::setPlayer(std::shared_ptr<const data::PlayerRecord> record, bool dontShowImages,
                           bool dontShowTexts) {
    // Replaced before any check, so quality() answers for the new record even when the class
    // lookup below fails, while the copied fields still hold the previous player. Passing null
    // unbinds the record and leaves the display untouched.
    currentPlayer = std::move(record);
    if (!currentPlayer)
        return false;
    const std::string code = currentPlayer->quality;
    const data::RecordList rows =
        queryClosing(db, "info20.db", [&] { return db.selectPlayerClass(code); });
    if (rows.empty()) {
        log::error("PlayerClassNotFound:" + code);
        return false;
    }
    // The class row and the fields must be in place before the steps run: setCardColors() reads
    // the row, setAttributeText() reads Position to choose the labels, and setPlayerImages() reads
    // Nation, Club and Face.
    currentPlayerClass = rows.front();
    copyFields(*currentPlayer);
    setPlayerCard();
    setCardColors(dontShowTexts);
    setAttributeText();
    setAttributeValues();
    setFadeObject();
    setPlayerImages(dontShowImages);
    return true;
}

bool cardLoader::setPlayerFromId(const std::string& key, bool dontShowImages, bool dontShowTexts) {
    return setPlayerFrom("players20.db", &data::dbAccess::selectSinglePlayer, key, dontShowImages,
                         dontShowTexts);
}

bool cardLoader::setSavedPlayerFromId(const std::string& key, bool dontShowImages,
                                      bool dontShowTexts) {
    return setPlayerFrom("saved20.db", &data::dbAccess::selectSingleSavedPlayer, key,
                         dontShowImages, dontShowTexts);
}

bool cardLoader::setPlayerFrom(std::string_view file,
                               std::optional<data::PlayerRecord> (data::dbAccess::*select)(std::string_view),
                               const std::string& key, bool dontShowImages, bool dontShowTexts) {
    // The select is a member pointer, so catalogue and saved cards share this path. The file is
    // closed again before setPlayer() runs, which opens "info20.db" on the same access object.
    std::optional<data::PlayerRecord> record = queryClosing(db, file, [&] { return (db.*select)(key); });
    if (!record) {
        log::error("PlayerNotFound:" + key);
        return false;
    }
    return setPlayer(std::move(*record), dontShowImages, dontShowTexts);
}

void cardLoader::setPlayerCard() {
    const std::string kind = isFullCard ? "Full" : "Small";
    // The key joins quality and card form: "gr" on a small card gives "Cards/grSmall". Without
    // such a picture, the log gets a line and "Cards/rSmall" is used.
    std::string key = "Cards/" + quality() + kind;
    if (!assets::pictureExists(key)) {
        log::error("CardNotFound");
        key = "Cards/r" + kind;
    }
    if (auto* background = view().component<Picture>())
        background->setSprite(assets::picture(key));
}

void cardLoader::setCardColors(bool dontShowTexts) {
    auto column = [this](std::size_t i) {
        // A column that is absent or null reads as an empty string, so a short class row causes no
        // out-of-range access.
        return i < currentPlayerClass.size() && currentPlayerClass[i] ? *currentPlayerClass[i]
                                                                      : std::string();
    };
    // A colour that does not parse leaves the member as it was: white at first, later the colour
    // of the card bound before.
    if (auto c = parseHtmlColor(column(3)))
        textColorAlpha = *c;
    if (auto c = parseHtmlColor(column(4)))
        textColorVisible = *c;
    // Columns 3 and 4 are both stored, but one is applied: column 3 when texts are not to be
    // shown, otherwise column 4.
    const Color color = dontShowTexts ? textColorAlpha : textColorVisible;
    setColor(labelOf(playerRatingObject), color);
    setColor(labelOf(playerPositionObject), color);
    if (!isFullCard)
        return;
    setColor(labelOf(playerNameObject), color);
    for (int i = 0; i < 6; ++i) {
        setColor(attributeValue(i), color);
        setColor(attributeLabel(i), color);
    }
    // Needs both a colour that parses in column 5 and a living lines object; otherwise the lines
    // keep their colour.
    if (auto lineColor = parseHtmlColor(column(5)); lineColor && lines.alive()) {
        lines->forEach([&](View& v) {
            // The walk can hand over the container itself, which is skipped so that a Picture on
            // it is not tinted with the lines.
            if (&v == lines.get())
                return;
            if (auto* p = v.component<Picture>())
                p->setColor(*lineColor);
        });
    }
}

void cardLoader::setAttributeText() {
    if (!isFullCard)
        return;
    // The match is exact: any position text other than "GK" gets the outfield labels.
    const auto& labels = Position == "GK" ? kKeeperLabels : kOutfieldLabels;
    for (int i = 0; i < 6; ++i)
        if (Label* l = attributeLabel(i))
            l->setText(labels[i]);
}

void cardLoader::setAttributeValues() {
    setText(playerRatingObject, Rating);
    setText(playerPositionObject, Position);
    if (!isFullCard)
        return;
    setText(playerNameObject, Name);
    // This order must match the object order in attributeValue(), or numbers would appear under
    // the wrong labels.
    const std::string* values[6] = {&Pace, &Shoot, &Passing, &Dribbling, &Defending, &Physical};
    for (int i = 0; i < 6; ++i)
        if (Label* l = attributeValue(i))
            l->setText(*values[i]);
}

void cardLoader::setFadeObject() {
    const std::string q = quality();
    // The overlay is hidden for these four codes and shown for all others, including the empty
    // code of a card with no record.
    const bool plain = q == "gr" || q == "gc" || q == "ic" || q == "im";
    if (View* fader = playerFaderObject.get())
        fader->setActive(!plain);
}

void cardLoader::setPlayerImages(bool dontShowImages) {
    // dontShowImages reaches the face alone; flag and badge are loaded with false whatever the
    // caller passed.
    images_->LoadPlayerNation(Nation, false);
    images_->LoadPlayerClub(Club, false);
    images_->LoadPlayerImage(Face, dontShowImages);
}

void cardLoader::copyPlayer(const cardLoader& other, bool isFullCardSetter) {
    // The record is shared between the two cards, while the class row and texts are copied, so
    // rebinding the other card later does not change this one.
    currentPlayer = other.currentPlayer;
    currentPlayerClass = other.currentPlayerClass;
    currentPlayerId = other.currentPlayerId;
    Name = other.Name;
    Rating = other.Rating;
    Position = other.Position;
    Pace = other.Pace;
    Shoot = other.Shoot;
    Passing = other.Passing;
    Dribbling = other.Dribbling;
    Defending = other.Defending;
    Physical = other.Physical;
    Nation = other.Nation;
    Club = other.Club;
    Face = other.Face;
    League = other.League;
    cardValue = other.cardValue;
    // Set before the steps below, because setPlayerCard() picks the "Full" or "Small" picture by
    // it and the text steps return early on a small card.
    isFullCard = isFullCardSetter;
    setPlayerCard();
    // Passing false selects the visible text colour even if the other card was bound with
    // dontShowTexts.
    setCardColors(false);
    setAttributeText();
    setAttributeValues();
    setFadeObject();
    // A picture the other card lacks becomes an empty reference, which copyPlayerImages() treats
    // like the default face when it is the face.
    auto spriteOf = [](Picture* p) { return p ? p->sprite() : PictureRef(); };
    copyPlayerImages(spriteOf(other.images().face()), spriteOf(other.images().badge()),
                     spriteOf(other.images().flag()));
}

void cardLoader::copyPlayerImages(const PictureRef& face, const PictureRef& club,
                                  const PictureRef& nation) {
    Picture* myFace = images_->face();
    // A face that is nearly or fully opaque is made transparent, so the previous picture is not
    // seen before the fade. One with alpha below 0.9 keeps its colour.
    if (myFace && myFace->color().a >= 0.9f)
        myFace->setColor(Color{1.f, 1.f, 1.f, 0.f});
    if (Picture* b = images_->badge())
        b->setSprite(club);
    if (Picture* f = images_->flag())
        f->setSprite(nation);
    if (face && face->name() != "defaultFace") {
        // Comes before the new sprite is set: a download this card began earlier could otherwise
        // finish late and replace the copied face.
        images_->supersedeFaceDownloads();
        // The size follows the face's file name in Face, which copyPlayer() has already taken
        // over; a caller using this step alone must have set it.
        images_->setImageObjectSize(Face);
        if (myFace)
            myFace->setSprite(face);
        images_->fadeShowImages();
    } else {
        // With no real face to copy, this card requests the face by name itself. Flag and badge
        // were already set from the other card.
        images_->LoadPlayerImage(Face, false);
        images_->fadeShowLocalImages();
    }
}

void cardLoader::setCount(const std::string& text) {
    View* c = countObject.get();
    if (!c)
        return;
    // Undoes the hiding done in awake(). The text goes to the Label on the badge's first child;
    // without one the badge is still shown, with its text unchanged.
    c->setActive(true);
    if (View* first = c->child(0))
        if (auto* l = first->component<Label>())
            l->setText(text);
}

} // namespace tavrin
