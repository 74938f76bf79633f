// The desktop advert form: our own house adverts, drawn as views in a root of
// their own (the frame loop puts it above the scene and below the alert
// overlay). The banner is a strip along the bottom of the canvas; a
// full-screen advert covers everything and takes every tap. An interstitial
// shows "Close in N" and its Close button works after 2 s; a rewarded advert
// counts down 5 s, then reports "completed" and closes itself, and closing it
// earlier reports "skipped". poll(now) must be called once a frame.
//
// Views: root "HouseAdverts" > "Banner"; > "FullScreen" > "Panel" >
// "Headline", "Body", "Countdown", "Close".
#pragma once

#include "platform/services/Adverts.h"
#include "platform/view/View.h"

#include <memory>
#include <optional>

namespace tavrin {

class HouseAdverts : public Adverts {
public:
    explicit HouseAdverts(Vec2 canvasSize = {1080.f, 1920.f});
    ~HouseAdverts() override;

    // The overlay's root: its own until attachTo() hands it to a parent.
    // Throws once that parent has destroyed it.
    View& root();
    // Moves the root under `parent` (the engine's overlay root), filling it;
    // the parent owns it from then on.
    void attachTo(View& parent);

    // Ours are always at hand, unless adverts are off; a full-screen advert
    // is not ready while another one shows.
    bool ready(AdvertKind kind) const override;
    void showBanner() override;
    void hideBanner() override;
    bool bannerShowing() const override;
    bool showInterstitial(std::function<void()> onClosed = {}) override;
    bool showRewarded() override;
    void poll(double now) override;
    bool busy() const override { return session_.has_value(); }

    bool fullScreenShowing() const { return session_.has_value(); }
    // The player pressed Close; ignored while the advert may not be closed.
    void closePressed();

private:
    void openFullScreen(AdvertKind kind);
    void closeFullScreen();
    void refresh();

    std::unique_ptr<View> owned_;
    ViewHandle root_;
    double now_ = 0;
    std::optional<AdvertSession> session_;
    std::function<void()> onInterstitialClosed_;
    int creative_ = 0;
};

} // namespace tavrin
