// Inherited group properties.
#include "platform/view/OpacityGroup.h"

#include "platform/view/View.h"

namespace tavrin {

std::string OpacityGroup::describe() const {
    std::string d = "alpha=" + std::to_string(alpha_);
    if (!interactable_) d += " noninteractable";
    if (!blocksTaps_) d += " passtaps";
    return d;
}

namespace {

// Calls fn on every enabled group from the view up, stopping after a group
// that ignores its parents; fn returns false to stop early.
template <class Fn> void walkGroups(const View& view, Fn fn) {
    for (const View* v = &view; v; v = v->parent()) {
        for (const auto& c : v->components()) {
            auto* g = dynamic_cast<const OpacityGroup*>(c.get());
            if (!g || !g->enabled()) continue;
            if (!fn(*g)) return;
            if (g->ignoreParentGroups()) return;
        }
    }
}

} // namespace

float groupAlpha(const View& view) {
    float a = 1.f;
    walkGroups(view, [&](const OpacityGroup& g) {
        a *= g.alpha();
        return true;
    });
    return a;
}

bool groupsInteractable(const View& view) {
    bool ok = true;
    walkGroups(view, [&](const OpacityGroup& g) {
        if (!g.interactable()) ok = false;
        return ok;
    });
    return ok;
}

bool groupsBlockTaps(const View& view) {
    bool ok = true;
    walkGroups(view, [&](const OpacityGroup& g) {
        if (!g.blocksTaps()) ok = false;
        return ok;
    });
    return ok;
}

} // namespace tavrin
