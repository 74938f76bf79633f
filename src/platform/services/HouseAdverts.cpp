// House advert views and their timing.
#include "platform/services/HouseAdverts.h"

#include "platform/core/Log.h"
#include "platform/services/ServiceViews.h"
#include "platform/view/SafeArea.h"

namespace tavrin {
using namespace serviceviews;

namespace {

// Builds the advert views in code and runs one full-screen advert at a time beside an independent
// banner. showInterstitial() and showRewarded() open a session and its view; poll() supplies the
// time, updates the countdown and closes a finished session. Closing by button or by time goes
// through closePressed(), which removes the view before it reports the outcome. The banner has no
// flag of its own: it is showing exactly when a child named "Banner" is found.
struct Creative {
    const char* headline;
    const char* body;
};

// Our own adverts for the game's modes.
constexpr Creative kCreatives[] = {
    {"SQUAD BUILDER", "Eleven players, one formation. Link clubs and nations for full chemistry."},
    {"CHALLENGES", "Solve squad challenges and earn packs, players and coins."},
    {"DUEL ONLINE", "Five rounds, one shared pool of cards. Pick better than your rival."},
};
constexpr int kCreativeCount = sizeof(kCreatives) / sizeof(kCreatives[0]);

} // namespace

HouseAdverts::HouseAdverts(Vec2 canvasSize) : owned_(View::create("HouseAdverts")) {
    owned_->setPivot({0.f, 0.f});
    owned_->setSizeDelta(canvasSize);
    root_ = owned_.get();
}

HouseAdverts::~HouseAdverts() = default;

View& HouseAdverts::root() {
    // root_ turns empty when the view is destroyed along with its parent, so the other methods
    // test it before use.
    if (!root_) {
        throw ViewError("HouseAdverts: its root was destroyed with its parent");
    }
    return *root_.get();
}

void HouseAdverts::attachTo(View& parent) {
    // Below the alert overlay: first among the overlays.
    if (!owned_) {
        // Ownership passes to the parent on the first attach, which leaves owned_ empty; a later
        // attach can only move the existing view.
        root().setParent(&parent, false, 0);
    } else {
        View::adopt(std::move(owned_), parent, false, 0);
    }
    // Stretched anchors with a zero size delta make the root follow its parent's size, replacing
    // the canvas size set in the constructor.
    root().setAnchors({0.f, 0.f}, {1.f, 1.f});
    root().setSizeDelta({0.f, 0.f});
    root().setAnchoredPosition({0.f, 0.f});
}

bool HouseAdverts::ready(AdvertKind kind) const {
    if (!advertsOn() || !root_) {
        return false;
    }
    // A running session blocks another full-screen advert but not the banner.
    return kind == AdvertKind::Banner || !session_;
}

void HouseAdverts::showBanner() {
    if (bannerShowing() || !ready(AdvertKind::Banner)) {
        return;
    }
    View& banner = *root_->createChild("Banner", 0);
    banner.setAnchors({0.f, 0.f}, {1.f, 0.f});
    banner.setPivot({0.5f, 0.f});
    banner.setSizeDelta({0.f, safearea::kBannerHeight});
    banner.setAnchoredPosition({0.f, 0.f});
    // Opaque, with the gold hairline of the game's glass along its top.
    surface(banner, kGlass);
    View& rule = *banner.createChild("Rule");
    rule.setAnchors({0.f, 1.f}, {1.f, 1.f});
    rule.setPivot({0.5f, 1.f});
    rule.setSizeDelta({0.f, 2.f});
    surface(rule, kHairline).setRaycastTarget(false);
    View& text = stretched(banner, "Text");
    label(text, "<color=#FFDB57>TAVRIN</color>  A free pack waits for you every day", 36.f,
          colors::white);
    log::line("advert: banner");
}

void HouseAdverts::hideBanner() {
    if (View* banner = root_ ? root_->find("Banner") : nullptr) {
        banner->destroy();
    }
}

bool HouseAdverts::bannerShowing() const { return root_ && root_->find("Banner") != nullptr; }

bool HouseAdverts::showInterstitial(std::function<void()> onClosed) {
    // Checked before the callback is stored, so a refused call neither replaces the callback of a
    // running advert nor calls the new one.
    if (!ready(AdvertKind::Interstitial)) {
        return false;
    }
    onInterstitialClosed_ = std::move(onClosed);
    openFullScreen(AdvertKind::Interstitial);
    return true;
}

bool HouseAdverts::showRewarded() {
    if (!ready(AdvertKind::Rewarded)) {
        return false;
    }
    openFullScreen(AdvertKind::Rewarded);
    return true;
}

void HouseAdverts::openFullScreen(AdvertKind kind) {
    // The session starts at the time of the latest poll, because the show methods receive no time
    // themselves.
    session_.emplace(kind, now_);
    // Both full-screen kinds share the counter, so the three creatives take turns and the fourth
    // advert repeats the first.
    const Creative& c = kCreatives[creative_++ % kCreativeCount];
    // The game's own backdrop and large panel, as a screen's dialog.
    View& full = stretched(*root_.get(), "FullScreen");
    pictured(full, "UI/background", kNavy);
    View& panel = centred(full, "Panel", {960.f, 1280.f});
    pictured(panel, kPanelPicture, kGlass);
    panelTitle(panel, "TAVRIN", 860.f);
    label(centred(panel, "Headline", {860.f, 140.f}, {0.f, 300.f}), c.headline, 96.f, kGold,
          TextAlign::Center, true);
    label(centred(panel, "Body", {860.f, 400.f}, {0.f, 20.f}), c.body, 44.f, colors::white);
    label(centred(panel, "Countdown", {860.f, 80.f}, {0.f, -280.f}), "", 36.f, kSecondary);
    button(panel, "Close", "CLOSE", {560.f, 132.f}, {0.f, -470.f}, [this] { closePressed(); });
    log::line(kind == AdvertKind::Rewarded ? "advert: rewarded" : "advert: interstitial");
    // Sets the countdown and the button state at once, without waiting for the next poll.
    refresh();
}

void HouseAdverts::refresh() {
    View* full = root_ ? root_->find("FullScreen") : nullptr;
    if (!session_ || !full) {
        return;
    }
    const int left = session_->secondsLeft(now_);
    std::string text;
    if (session_->kind() == AdvertKind::Rewarded) {
        text = "Reward in " + std::to_string(left);
    } else if (left > 0) {
        text = "Close in " + std::to_string(left);
    }
    // The paths must match the child names given in openFullScreen().
    full->get<Label>("Panel/Countdown").setText(text);
    full->get<Button>("Panel/Close").setInteractable(session_->canClose(now_));
}

void HouseAdverts::poll(double now) {
    now_ = now;
    if (!session_) {
        return;
    }
    if (session_->finished(now_)) {
        // closePressed() applies its own canClose() test, so this path obeys the same rule as the
        // button.
        closePressed();
        return;
    }
    refresh();
}

void HouseAdverts::closePressed() {
    if (!session_ || !session_->canClose(now_)) {
        return;
    }
    // Copied because closeFullScreen() resets session_, while the kind and outcome are needed
    // afterwards.
    const AdvertSession closing = *session_;
    // The session ends before anyone is told, so a callback that asks for another advert is not
    // refused because of this one.
    closeFullScreen();
    if (closing.kind() == AdvertKind::Rewarded) {
        const AdvertOutcome outcome = closing.outcomeAt(now_);
        log::line(std::string("advert: rewarded ") +
                  (outcome == AdvertOutcome::Completed ? "completed" : "skipped"));
        notifyRewarded(outcome, "house", "default");
    } else if (auto done = std::move(onInterstitialClosed_)) {
        // Cleared before the call: if done() shows another interstitial, its new callback must
        // survive.
        onInterstitialClosed_ = nullptr;
        done();
    }
}

// Reports nothing to anyone; the caller does that.
void HouseAdverts::closeFullScreen() {
    session_.reset();
    if (View* full = root_ ? root_->find("FullScreen") : nullptr) {
        full->destroy();
    }
}

} // namespace tavrin
