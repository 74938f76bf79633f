// The screens' shared frame behaviours; see ScreenFrame.h.
#include "shell/ScreenFrame.h"

#include "platform/layout/Engine.h"
#include "platform/text/Color.h"
#include "platform/text/TextCase.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "shell/panelController.h"

namespace tavrin {

void SceneExit::load(const std::string& scene) {
    // begin() sets the flag before the load is requested, and nothing in this class clears it, so
    // a further call falls through without loading.
    if (begin())
        Engine::current().scenes().load(scene);
}

bool closeTopPanel(View* panels) {
    if (!panels)
        return false;
    // Later siblings draw on top, so the walk runs from the last child down: with three children
    // and the last inactive, index 1 is tried next.
    for (int i = panels->childCount() - 1; i >= 0; --i) {
        View* p = panels->child(i);
        if (!p->activeSelf())
            continue;
        if (auto* pc = p->component<panelController>()) {
            // This only starts the fade; the panel stays active until it ends, so true means
            // closing has begun.
            pc->closePanel();
            return true;
        }
        return false; // the top panel closes by its own buttons only
    }
    return false;
}

bool backPressedOnScreen(const ViewHandle& canvasPanels) {
    Engine* e = Engine::currentOrNull();
    if (!e || !e->backPressed())
        return false;
    if (anyPanelShown(canvasPanels.get())) {
        closeTopPanel(canvasPanels.get());
        // The press is used up even if the top panel refused to close, so the screen is never left
        // from under a panel.
        return false;
    }
    return true;
}

void styleTab(View* tab, const PictureRef& onSprite, const PictureRef& offSprite,
              bool capitals) {
    if (!tab)
        return;
    auto* toggle = tab->component<Toggle>();
    const bool on = toggle && toggle->isOn();
    if (Label* label = firstLabelIn(tab)) {
        if (capitals)
            label->setText(upperCase(label->text()));
        label->setBold(on);
        label->setColor(on ? Color::rgba8(0x0B, 0x1E, 0x3F) : Color::rgba8(0xA9, 0xB8, 0xD4));
    }
    if (auto* pic = tab->component<Picture>()) {
        // An unset reference leaves the picture's current sprite in place.
        const PictureRef& sprite = on ? onSprite : offSprite;
        if (sprite)
            pic->setSprite(sprite);
    }
}

} // namespace tavrin
