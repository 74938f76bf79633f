// What every screen's frame does alike: leaving for another scene once (a
// second tap while the first scene change is on its way does nothing), the
// back key acting only while no panel is shown, and the tab labels of a tab
// row taking their on and off look.
#pragma once

#include "platform/layout/Controller.h"

#include <string>

namespace tavrin {

class View;

// One way out of a screen. The first begin() answers true and every later
// one false, so a screen leaves once however often its buttons are tapped.
class SceneExit {
public:
    bool begin() {
        if (leaving_)
            return false;
        leaving_ = true;
        return true;
    }
    // Loads `scene` unless the screen is already leaving.
    void load(const std::string& scene);
    bool leaving() const { return leaving_; }

private:
    bool leaving_ = false;
};

// True on a frame where the back key was pressed and no panel under
// `canvasPanels` (the screen's parent of modal panels) is shown; false
// without an engine. With a panel shown the press closes the top one (the
// last shown child) instead, when it is a panelController's.
bool backPressedOnScreen(const ViewHandle& canvasPanels);
// Closes the top shown panel under `panels`; false when none is shown or
// the top one has no panelController.
bool closeTopPanel(View* panels);

// A tab of a tab row: its first text bold and dark while its toggle is on,
// plain and secondary while off (upper case either way when `capitals`),
// and its picture `onSprite` or `offSprite` where that one is set. A tab
// without a toggle counts as off; a missing tab is left alone.
void styleTab(View* tab, const PictureRef& onSprite, const PictureRef& offSprite,
              bool capitals);

} // namespace tavrin
