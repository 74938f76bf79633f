// Opacity groups and masks: properties a view passes down to its subtree.
// An opacity group multiplies the alpha of everything under it and can make
// the subtree non-interactable (controls ignore taps) or let taps pass
// through it entirely. A mask clips the drawing and the hit testing of its
// view's descendants to its rectangle (scroll view viewports).
#pragma once

#include "platform/view/Component.h"

namespace tavrin {

class OpacityGroup : public Component {
public:
    std::string typeName() const override { return "OpacityGroup"; }
    std::string describe() const override;

    float alpha() const { return alpha_; }
    void setAlpha(float a) { alpha_ = a; }
    // Controls under a non-interactable group take taps but do nothing.
    bool interactable() const { return interactable_; }
    void setInteractable(bool i) { interactable_ = i; }
    // When false, the subtree is invisible to hit testing: taps go to
    // whatever lies below.
    bool blocksTaps() const { return blocksTaps_; }
    void setBlocksTaps(bool b) { blocksTaps_ = b; }
    // Stops the effect of groups above this one.
    bool ignoreParentGroups() const { return ignoreParentGroups_; }
    void setIgnoreParentGroups(bool i) { ignoreParentGroups_ = i; }

private:
    float alpha_ = 1.f;
    bool interactable_ = true;
    bool blocksTaps_ = true;
    bool ignoreParentGroups_ = false;
};

class Mask : public Component {
public:
    std::string typeName() const override { return "Mask"; }
};

// Product of the alphas of the enabled groups on the view and its
// ancestors (up to one that ignores its parents).
float groupAlpha(const View& view);
// False when an enabled group on the view or an ancestor is not interactable.
bool groupsInteractable(const View& view);
// False when an enabled group on the view or an ancestor lets taps through.
bool groupsBlockTaps(const View& view);

} // namespace tavrin
