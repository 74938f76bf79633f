// Modal panels: opening grows the panel from 0.9 to full size while its
// opacity group fades in; closing plays a sound, shrinks and fades it out,
// then runs the optional after-close callback once and hides the panel.
// Screens set closeFunction just before closePanel when something must
// happen once the panel is gone (a reward, a reload, a scene change).
#pragma once

#include "platform/layout/Controller.h"

#include <functional>

namespace tavrin {

class OpacityGroup;
class View;
class Label;

using postCloseFunction = std::function<void()>;

class panelController : public Controller {
public:
    static constexpr double kDuration = 0.2;
    static constexpr float kHiddenScale = 0.9f;

    postCloseFunction closeFunction;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    // Scale to 0.9, activate, then after `delay` seconds scale to 1 and fade
    // the opacity group from its current alpha to 1, both over 0.2 s. A
    // transition still running is stopped first (its callback does not run).
    void showPanel(double delay = 0.0);
    // Plays the player sound on a panel named "ZoomPlayerPanel", the button
    // sound on any other (when a sound player exists), then after `delay`
    // scales to 0.9 and fades to 0 over 0.2 s. When the fade ends the
    // callback is taken out of closeFunction and run, then the panel is
    // deactivated (unless the callback destroyed it or showed it again).
    void closePanel(double delay = 0.0);

    OpacityGroup& group() const { return *group_; }

private:
    OpacityGroup* group_ = nullptr;
    unsigned generation_ = 0; // bumped by every show and close
};

// True when any child of `panels` (a screen's parent of modal panels) is
// active: the back key is ignored then. A missing parent shows nothing.
bool anyPanelShown(const View* panels);

// The first text in `view` or below it, depth first; nullptr when none.
// Templates put a button's text on a child, so screens look it up this way.
Label* firstLabelIn(View* view);

// Writes the saved club name into the text of `clubNameText`; a missing view
// is left alone, a view without a text is an error (require throws).
void showClubName(const ViewHandle& clubNameText);

} // namespace tavrin
