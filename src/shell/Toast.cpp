// The toast and the coin count-up.
#include "shell/Toast.h"

#include "data/coinManager.h"
#include "platform/anim/ViewTweens.h"
#include "platform/core/Journal.h"
#include "platform/layout/Engine.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"

#include <cmath>

namespace tavrin::shell {

namespace {

// The view is looked up under this name in the persistent root, so the first toast builds it and
// later ones reuse it.
constexpr const char* kToastName = "Toast";

View& toastView(View& persistent) {
    if (View* v = persistent.find(kToastName))
        return *v;
    View& t = *persistent.createChild(kToastName);
    // Low on the screen, above the bottom bars and the banner's strip, where
    // it covers no heading, tab or balance.
    t.setAnchors({0.5f, 0.f}, {0.5f, 0.f});
    t.setSizeDelta({820.f, 120.f});
    t.setAnchoredPosition({0.f, 440.f});
    auto& group = t.addComponent<OpacityGroup>();
    // Starts invisible, so the first toast has something to fade in from; later toasts start from
    // whatever alpha the last one left.
    group.setAlpha(0.f);
    group.setBlocksTaps(false);
    group.setInteractable(false);
    auto& plate = t.addComponent<Picture>();
    plate.setSpriteKey("UI/buttonSecondary");
    plate.setRaycastTarget(false);
    View& text = *t.createChild("Text");
    text.setAnchors({0.f, 0.f}, {1.f, 1.f});
    // The anchors span the pill, so the size is relative to it: 820 - 48 leaves 772 for the text.
    text.setSizeDelta({-48.f, 0.f});
    auto& label = text.addComponent<Label>(std::string());
    label.setFontSize(40.f);
    label.setBold(true);
    label.setWrap(false);
    label.setMinFontSize(26.f);
    label.setRaycastTarget(false);
    return t;
}

} // namespace

void toast(const std::string& text) {
    journal::record("toast", text);
    Engine* engine = Engine::currentOrNull();
    if (!engine)
        return;
    View& t = toastView(engine->persistentRoot());
    t.setAsLastSibling();
    t.get<Label>("Text").setText(text);
    auto& group = t.require<OpacityGroup>();
    tweens().killTarget(&t); // a toast still on show gives way to this one
    t.setActive(true);
    // Scale is reset for each toast, but alpha is not, so a toast that replaces a visible one
    // grows again without blinking out.
    t.setLocalScale(0.9f);
    tweenScale(t, 1.f, kToastFadeIn).setEase(Ease::OutBack);
    // The callbacks hold a handle, not a reference, because the view may be gone when they run.
    // Undisturbed, a toast takes 0.2 + 1.6 + 0.3 = 2.1 seconds until it is deactivated.
    tweenFade(group, 1.f, kToastFadeIn).onComplete([h = ViewHandle(t)] {
        View* v = h.get();
        if (!v)
            return;
        tweenFade(v->require<OpacityGroup>(), 0.f, kToastFadeOut).setDelay(kToastStay).onComplete([h] {
            if (View* done = h.get())
                done->setActive(false);
        });
    });
}

void countUpCoins(View& coinText, std::int64_t from, std::int64_t to, double seconds) {
    auto* label = coinText.component<Label>();
    if (!label)
        return;
    // With nothing to count or no time to count in, the final text is written at once and no tween
    // starts.
    if (from == to || seconds <= 0.0) {
        label->setText(data::coinDisplayText(to));
        return;
    }
    label->setText(data::coinDisplayText(from));
    tweenValue(coinText, static_cast<double>(from), static_cast<double>(to), seconds,
               [h = ViewHandle(coinText), to](double v) {
                   // The tween counts in double, which can't hold each 64-bit integer above 2^53:
                   // 9007199254740993 becomes 9007199254740992. Reaching the end value therefore
                   // shows `to` itself, not the rounded double. The label is looked up at each
                   // step, since the view or its label may have gone.
                   if (View* view = h.get())
                       if (auto* l = view->component<Label>())
                           l->setText(data::coinDisplayText(v == static_cast<double>(to)
                                                                ? to
                                                                : static_cast<std::int64_t>(std::llround(v))));
               })
        .setEase(Ease::OutCubic)
        .onComplete([h = ViewHandle(coinText), to] {
            if (View* view = h.get())
                if (auto* l = view->component<Label>())
                    l->setText(data::coinDisplayText(to));
        });
}

} // namespace tavrin::shell
