// The in-game alert dialog: a modal overlay with the title, the message and
// an OK button, drawn above every panel of every scene. It lives in a root of
// its own, which the frame loop adds as the topmost root for taps and
// drawing; while an alert shows, a dimmed surface covers the whole canvas,
// so no tap reaches anything beneath it.
//
// Views: root "AlertOverlay" > "Dim" > "Panel" > "Title", "Message", "OK".
#pragma once

#include "platform/services/Alerts.h"
#include "platform/view/View.h"

#include <memory>

namespace tavrin {

class AlertOverlay : public AlertQueue {
public:
    explicit AlertOverlay(Vec2 canvasSize = {1080.f, 1920.f});
    ~AlertOverlay() override;

    // Inactive while no alert shows.
    // The overlay's root: its own until attachTo() hands it to a parent.
    // Throws once that parent has destroyed it.
    View& root();
    // Moves the root under `parent` (the engine's overlay root), filling it;
    // the parent owns it from then on.
    void attachTo(View& parent);

protected:
    void appeared(const Alert& alert) override;
    void disappeared() override;

private:
    std::unique_ptr<View> owned_;
    ViewHandle root_;
};

} // namespace tavrin
