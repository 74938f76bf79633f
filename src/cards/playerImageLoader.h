// The three pictures of a card: the nation flag and club badge (packaged
// pictures, with the flag "Nations/1" and the badge "Clubs/1" standing in for
// missing ones) and the player's face, downloaded from the image server each
// time a card shows it. It also places the face for the card type, since the
// server holds large pictures (file names starting with a lower-case "p")
// and small portraits.
//
// The face address is the setting "imageServer" (scheme and host; by default
// the local face server the run script starts) followed by
// "/content/kampo20/img/players/" and the card's FACE, percent-encoded so a
// catalogue text can never change the path. Requests carry the header
// "User-agent: Mozilla/5.0". Faces are kept (FaceCache.h): asked for at most
// once a start, and a failed one only again after a while.
#pragma once

#include "platform/layout/Controller.h"
#include "platform/task/TaskScheduler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class Picture;

class playerImageLoader : public Controller {
public:
    static constexpr double kFade = 0.3;
    static constexpr std::string_view kDefaultServer = "http://127.0.0.1:8081";
    static constexpr std::string_view kFacePath = "/content/kampo20/img/players/";

    // Layout values.
    ViewHandle playerImageObject;  // face
    ViewHandle playerNationObject; // flag
    ViewHandle playerClubObject;   // badge

    void declare(ControllerDecl& decl) override;

    // Shows "Nations/<id>" as the flag, or "Nations/1" after logging
    // "ERROR:NationNotFound"; fades it in over 0.3 s unless dontShow.
    void LoadPlayerNation(const std::string& playerNationId, bool dontShow);
    // The same with "Clubs/<id>" and "ERROR:ClubNotFound".
    void LoadPlayerClub(const std::string& playerClubId, bool dontShow);
    // Starts the face download. The task belongs to the card's root object
    // (the screen), so it finishes even when the card is destroyed first; it
    // then leaves the destroyed card alone. On failure (network, error
    // status, a body that is no picture, a FACE that names no file) the
    // card shows "UI/defaultFace" at the small-portrait placement.
    void LoadPlayerImage(const std::string& playerImageId, bool dontShow);
    // Places the face picture for the card type (the card's cardLoader says
    // whether it is a full card) and the face kind.
    void setImageObjectSize(const std::string& playerImageId);
    // Fades face, badge and flag in over 0.3 s.
    void fadeShowImages();
    // Fades badge and flag in over 0.3 s.
    void fadeShowLocalImages();

    // A picture of the whole downloaded image (centre pivot, clamped edges
    // when drawn); nullptr when the bytes are not a PNG or JPEG.
    static PictureRef SpriteFromTexture2D(const std::string& faceName,
                                          std::vector<std::uint8_t> bytes);

    // Gets a face (kept, or from the image server) into *out, to be awaited
    // inside a task (co_await fetchFace(owner, face, out)). *out stays empty
    // (and it is logged) when the FACE names no file, the request fails, or
    // the bytes are not a picture that decodes, and there is no kept copy;
    // the caller then shows the default face.
    static Task fetchFace(LifetimeRef owner, std::string face, std::shared_ptr<PictureRef> out);

    // The face address for a FACE text; empty when the text names no file
    // ("", "." or "..").
    static std::string faceAddress(std::string_view face);
    // True for faces whose name starts with a lower-case "p" (large pictures).
    static bool isLargeFace(std::string_view face) { return !face.empty() && face.front() == 'p'; }

    struct Placement {
        Vec2 position;
        Vec2 size;
        float scale;
    };
    static Placement placementFor(bool fullCard, std::string_view face);
    // Where the default face goes: the small-portrait placement.
    static Placement defaultPlacement(bool fullCard) { return placementFor(fullCard, ""); }

    Picture* face() const;
    Picture* flag() const;
    Picture* badge() const;
    bool fullCard() const;

    // Face downloads started by any card and not yet finished (tests).
    static int pendingDownloads();

    // Counts face assignments: a download only shows its face while no newer
    // download or copied face came after it.
    unsigned faceGeneration() const { return faceGeneration_; }
    // Makes every download still under way for this card leave its face alone.
    void supersedeFaceDownloads() { ++faceGeneration_; }

private:
    unsigned faceGeneration_ = 0;
};

} // namespace tavrin
