// Flags, badges and downloaded faces of a card.
#include "cards/playerImageLoader.h"

#include "cards/FaceCache.h"
#include "cards/cardLoader.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/services/WebTask.h"
#include "platform/view/Picture.h"

namespace tavrin {

namespace {

// Puts the flag, badge and face pictures on a card. Flag and badge are set at once from packaged
// pictures, while the face goes through a coroutine that gets it from FaceCache and touches the
// card only after the wait. Because the card may be gone or bound to another face by then, the
// coroutine checks that it is alive and that its generation still matches before setting anything.
// This counter is shared by the downloads of all cards and changes only through PendingCount.
int gPending = 0;

// Gives null both for a handle without a view and for a view without a Picture, so callers must
// test the result.
Picture* pictureOf(const ViewHandle& h) {
    View* v = h.get();
    return v ? v->component<Picture>() : nullptr;
}

void fadeIn(Picture* p) {
    if (p)
        tweenFade(*p, 1.f, playerImageLoader::kFade);
}

// Shows a packaged picture, falling back to `fallbackKey` with an "ERROR:"
// line when the key has no picture. A catalogue without an entry of id 1 has
// no stand-in picture either; the neutral default picture of that kind then
// serves.
void showPackaged(Picture* target, const std::string& key, const std::string& fallbackKey,
                  const std::string& lastResortKey, std::string_view errorName, bool dontShow) {
    // With id "77" missing, the badge key goes from "Clubs/77" to "Clubs/1", and to
    // "UI/defaultClub" if that is missing too. The last key is used without a check.
    std::string use = key;
    if (!assets::pictureExists(use)) {
        log::error(errorName);
        use = assets::pictureExists(fallbackKey) ? fallbackKey : lastResortKey;
    }
    // Tested after the lookup, so a missing picture is logged even when the card has nowhere to
    // show it.
    if (!target)
        return;
    target->setSprite(assets::picture(use));
    if (!dontShow)
        fadeIn(target);
}

void place(View& face, const playerImageLoader::Placement& p) {
    face.setLocalPosition(p.position);
    face.setSize(p.size);
    face.setLocalScale(p.scale);
}

// Counts through its lifetime: as a local of the coroutine it is released on every co_return, and
// also when a suspended coroutine is destroyed. Copying is deleted because a copy would decrement
// without having incremented.
struct PendingCount {
    PendingCount() { ++gPending; }
    ~PendingCount() { --gPending; }
    PendingCount(const PendingCount&) = delete;
    PendingCount& operator=(const PendingCount&) = delete;
};

// The face download. `card` is the card object; it may be destroyed while
// the request runs, and then nothing is done to it. A card bound again since
// (a newer download or a copied face, so a newer generation) keeps its face.
Task downloadFace(LifetimeRef screen, ViewHandle card, ViewHandle faceView, bool fullCard,
                  std::string faceName, bool dontShow, unsigned generation) {
    // The coroutine's parameters are held by value because its frame outlives the call that
    // started it.
    PendingCount pending;
    auto fetched = std::make_shared<PictureRef>();
    co_await playerImageLoader::fetchFace(screen, faceName, fetched);
    PictureRef picture = std::move(*fetched);
    // The card can be destroyed during the wait above, so this test has to come before the card is
    // used again.
    if (!card.alive())
        co_return;
    auto* loader = card->component<playerImageLoader>();
    // Two loads in a row carry generations 1 and 2. If the first finishes last, it finds 2 on the
    // card, differs, and leaves the newer face in place.
    if (loader && loader->faceGeneration() != generation)
        co_return;
    View* fv = faceView.get();
    Picture* face = fv ? fv->component<Picture>() : nullptr;
    if (!face)
        co_return;
    // An empty picture is the only sign of failure that fetchFace gives.
    if (!picture) {
        place(*fv, playerImageLoader::defaultPlacement(fullCard));
        face->setSprite(assets::picture("UI/defaultFace"));
    } else {
        face->setSprite(std::move(picture));
        place(*fv, playerImageLoader::placementFor(fullCard, faceName));
    }
    if (!dontShow)
        fadeIn(face);
}

} // namespace

void playerImageLoader::declare(ControllerDecl& s) {
    s.field("playerImageObject", playerImageObject);
    s.field("playerNationObject", playerNationObject);
    s.field("playerClubObject", playerClubObject);
}

Picture* playerImageLoader::face() const {
    return pictureOf(playerImageObject);
}
Picture* playerImageLoader::flag() const {
    return pictureOf(playerNationObject);
}
Picture* playerImageLoader::badge() const {
    return pictureOf(playerClubObject);
}

// A card without a cardLoader counts as not full and gets the ordinary placement.
bool playerImageLoader::fullCard() const {
    auto* loader = view().component<cardLoader>();
    return loader && loader->isFullCard;
}

int playerImageLoader::pendingDownloads() {
    return gPending;
}

void playerImageLoader::LoadPlayerNation(const std::string& id, bool dontShow) {
    showPackaged(flag(), "Nations/" + id, "Nations/1", "UI/defaultNation", "NationNotFound",
                 dontShow);
}

void playerImageLoader::LoadPlayerClub(const std::string& id, bool dontShow) {
    showPackaged(badge(), "Clubs/" + id, "Clubs/1", "UI/defaultClub", "ClubNotFound", dontShow);
}

std::string playerImageLoader::faceAddress(std::string_view face) {
    // Dots pass through the encoding below unchanged, so these two names would act as path steps
    // instead of file names.
    if (face.empty() || face == "." || face == "..")
        return {};
    std::string server = Settings::global().getString("imageServer", kDefaultServer);
    // kFacePath begins with a slash, so trailing ones are dropped from the setting to avoid
    // doubling it.
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    static const char* hex = "0123456789ABCDEF";
    std::string path;
    // The unsigned type keeps bytes from 0x80 up positive, so c >> 4 stays within the 16 hex
    // digits. A slash, 0x2F, gives indexes 2 and 15 and becomes "%2F".
    for (unsigned char c : face) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            path += static_cast<char>(c);
        } else {
            path += '%';
            path += hex[c >> 4];
            path += hex[c & 15];
        }
    }
    return server + std::string(kFacePath) + path;
}

Task playerImageLoader::fetchFace(LifetimeRef owner, std::string faceName, std::shared_ptr<PictureRef> out) {
    (void)owner; // the task that awaits this belongs to the owner
    std::string url = faceAddress(faceName);
    if (url.empty()) {
        log::line("face '" + faceName + "': not a file name");
        co_return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    headers.emplace_back("User-agent", "Mozilla/5.0");
    Task get = FaceCache::global().get(std::move(url), faceName, std::move(headers), out);
    co_await std::move(get);
}

// Position, size and scale belong together: a large face on a full card is 485 by 567 at 0.55,
// about 267 by 312, while a small portrait is 180 at 1.1, or 198 square, on both card types.
playerImageLoader::Placement playerImageLoader::placementFor(bool full, std::string_view face) {
    const bool large = isLargeFace(face);
    if (full)
        return large ? Placement{{0.f, 24.f}, {485.f, 567.f}, 0.55f}
                     : Placement{{30.f, 87.f}, {180.f, 180.f}, 1.1f};
    return large ? Placement{{0.f, -44.f}, {235.f, 279.f}, 1.1f}
                 : Placement{{30.f, 10.f}, {180.f, 180.f}, 1.1f};
}

void playerImageLoader::setImageObjectSize(const std::string& face) {
    if (View* fv = playerImageObject.get())
        place(*fv, placementFor(fullCard(), face));
}

PictureRef playerImageLoader::SpriteFromTexture2D(const std::string& faceName,
                                                  std::vector<std::uint8_t> bytes) {
    return assets::pictureFromBytes("Faces/" + faceName, std::move(bytes));
}

void playerImageLoader::LoadPlayerImage(const std::string& face, bool dontShow) {
    // The screen's root owns the download; the card is only watched.
    View& owner = view().root();
    // Raising the generation here outdates earlier downloads of this card at once, not when the
    // new picture arrives. The card type and face handle are also read now and kept for the whole
    // request.
    tasks().start(owner.ref(), downloadFace(owner.ref(), ViewHandle(view()), playerImageObject,
                                            fullCard(), face, dontShow, ++faceGeneration_));
}

void playerImageLoader::fadeShowImages() {
    fadeIn(face());
    fadeShowLocalImages();
}

void playerImageLoader::fadeShowLocalImages() {
    fadeIn(badge());
    fadeIn(flag());
}

} // namespace tavrin
