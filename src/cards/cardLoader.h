// Binds one player record to a card object made from the small or the full
// card template: the quality's background and text colours, rating,
// position, and on a full card the name, the six attributes with their
// labels and the decorative lines; the quality overlay; then the flag, badge
// and face through the card's playerImageLoader. A small card shows only
// background, rating, position, flag, badge and face.
#pragma once

#include "data/Records.h"
#include "data/dbAccess.h"
#include "platform/layout/Controller.h"
#include "platform/text/Color.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin {

class Label;
class playerImageLoader;

class cardLoader : public Controller {
public:
    // Layout values.
    bool isFullCard = false;
    ViewHandle playerFaderObject;
    ViewHandle playerRatingObject;
    ViewHandle playerPositionObject;
    ViewHandle playerNameObject;
    ViewHandle playerPaceObject;
    ViewHandle playerShootObject;
    ViewHandle playerPassingObject;
    ViewHandle playerDribblingObject;
    ViewHandle playerDefensiveObject;
    ViewHandle playerPhysicalObject;
    ViewHandle lines;
    ViewHandle countObject;

    // The bound record, shared with the caller.
    std::shared_ptr<const data::PlayerRecord> currentPlayer;
    data::Record currentPlayerClass;
    data::dbAccess db;
    Color textColorAlpha{1.f, 1.f, 1.f, 1.f};
    Color textColorVisible{1.f, 1.f, 1.f, 1.f};
    std::string currentPlayerId;
    std::string Name, Rating, Position, Pace, Shoot, Passing, Dribbling, Defending, Physical,
        Nation, Club, Face, League;
    std::int64_t cardValue = 0;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    // Binds a record: reads its quality row from "info20.db", copies the
    // fields, then runs every step below. Returns false, with an "ERROR:"
    // line, when the quality has no row (the card is then left as it was
    // apart from currentPlayer).
    bool setPlayer(std::shared_ptr<const data::PlayerRecord> playerForSetting,
                   bool dontShowImages = false, bool dontShowTexts = false);
    bool setPlayer(data::PlayerRecord playerForSetting, bool dontShowImages = false,
                   bool dontShowTexts = false);
    // Reads the catalogue card of a PlayerKey from "players20.db" and binds it;
    // a key that names no card logs "ERROR:PlayerNotFound:<key>", binds
    // nothing and returns false (likewise below).
    bool setPlayerFromId(const std::string& playerKey, bool dontShowImages = false,
                         bool dontShowTexts = false);
    // Reads the club card of a PlayerKey from "saved20.db" and binds it.
    bool setSavedPlayerFromId(const std::string& playerKey, bool dontShowImages = false,
                              bool dontShowTexts = false);
    // Makes this card a copy of another, as a full or small card, without
    // touching a database: a face already loaded there is shown at once, a
    // card still on the default face starts its own download.
    void copyPlayer(const cardLoader& playerForCopy, bool isFullCardSetter);
    // Shows the copy-count badge with the text.
    void setCount(const std::string& text);

    // The steps of setPlayer, also callable alone.
    void setPlayerCard();
    void setCardColors(bool dontShowTexts);
    void setAttributeText();
    void setAttributeValues();
    void setFadeObject();
    void setPlayerImages(bool dontShowImages);
    void copyPlayerImages(const PictureRef& face, const PictureRef& club, const PictureRef& nation);

    // The quality code of the bound record ("" before binding).
    std::string quality() const;
    playerImageLoader& images() const { return *images_; }
    // The six attribute value texts in the order pace .. physical.
    Label* attributeValue(int index) const;
    // The three-letter label of an attribute (the value text's first child).
    Label* attributeLabel(int index) const;

private:
    void copyFields(const data::PlayerRecord& record);
    // Reads one card with the select on the database file and binds it.
    bool setPlayerFrom(std::string_view file,
                       std::optional<data::PlayerRecord> (data::dbAccess::*select)(std::string_view),
                       const std::string& key, bool dontShowImages, bool dontShowTexts);
    playerImageLoader* images_ = nullptr;
};

} // namespace tavrin
