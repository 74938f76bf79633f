// Panel open and close transitions.
#include "shell/panelController.h"

#include "data/PreferenceKeys.h"
#include "platform/anim/ViewTweens.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "shell/SoundManager.h"

namespace tavrin {

void panelController::declare(ControllerDecl& s) {
    s.operation("showPanel", [this](const BindArg& a) { showPanel(a.asNumber()); });
    s.operation("closePanel", [this](const BindArg& a) { closePanel(a.asNumber()); });
}

// Also called by showPanel and closePanel when they run before group_ is set, so it has to stay
// harmless to run twice: the second run finds the group again.
void panelController::awake() {
    // The panel layout normally carries the group; one is added so a panel
    // written without it still fades.
    group_ = view().component<OpacityGroup>();
    if (!group_)
        group_ = &view().addComponent<OpacityGroup>();
}

void panelController::showPanel(double delay) {
    if (!group_)
        awake();
    View& panel = view();
    tweens().killTarget(&panel);
    // Tells a close whose callback is running right now that the panel was shown again, so that
    // close doesn't hide it afterwards.
    ++generation_;
    // The scale is set before activation, so the panel doesn't appear at full size while it waits
    // for the delay.
    panel.setLocalScale(kHiddenScale);
    panel.setActive(true);
    tweenScale(panel, 1.f, kDuration).setDelay(delay).setEase(Ease::OutBack);
    tweenFade(*group_, 1.f, kDuration).setDelay(delay);
}

void panelController::closePanel(double delay) {
    if (!group_)
        awake();
    // The sound plays at once, even when the closing itself is delayed.
    if (SoundManager* sound = SoundManager::Instance()) {
        if (view().name() == "ZoomPlayerPanel")
            sound->PlayPlayerSound();
        else
            sound->PlayButtonSound();
    }
    View& panel = view();
    tweens().killTarget(&panel);
    // This close keeps its own number; any later show or close makes it differ from generation_.
    const unsigned gen = ++generation_;
    tweenScale(panel, kHiddenScale, kDuration).setDelay(delay);
    ViewHandle handle(panel);
    tweenFade(*group_, 0.f, kDuration).setDelay(delay).onComplete([this, handle, gen] {
        // The tween dies with the view, so `this` is alive here.
        postCloseFunction fn = std::move(closeFunction);
        closeFunction = nullptr;
        if (fn)
            fn();
        // The callback may have destroyed the panel or opened it again.
        if (handle.alive() && generation_ == gen)
            handle->setActive(false);
    });
}

bool anyPanelShown(const View* panels) {
    if (!panels)
        return false;
    // Looks at each direct child's own active flag; panels nested deeper are not searched.
    for (const auto& c : panels->children())
        if (c->activeSelf())
            return true;
    return false;
}

Label* firstLabelIn(View* view) {
    if (!view)
        return nullptr;
    if (auto* l = view->component<Label>())
        return l;
    for (const auto& c : view->children())
        if (auto* l = firstLabelIn(c.get()))
            return l;
    return nullptr;
}

void showClubName(const ViewHandle& clubNameText) {
    if (View* v = clubNameText.get())
        v->require<Label>().setLiteralText(data::prefs::clubName.get());
}

} // namespace tavrin
