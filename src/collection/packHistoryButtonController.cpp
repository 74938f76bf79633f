// The pack history's frame; see packHistoryButtonController.h.
#include "collection/packHistoryButtonController.h"

#include "data/PreferenceKeys.h"
#include "platform/layout/Engine.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

namespace tavrin {

void packHistoryButtonController::declare(ControllerSpec& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("clubNameText", clubNameText);
    s.field("tabOnSprite", tabOnSprite);
    s.field("tabOffSprite", tabOffSprite);
    s.operation("goBack", [this] { goBack(); });
    s.operation("toggleChanged", [this](const BindArg& a) { toggleChanged(a.asView()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void packHistoryButtonController::start() {
    for (View* tab : view().findWithTag("historyTab"))
        toggleChanged(tab);
    showClubName(clubNameText);
}

void packHistoryButtonController::update(double) {
    Engine* e = Engine::currentOrNull();
    if (e && e->backPressed() && !panelShown())
        goBack();
}

bool packHistoryButtonController::panelShown() const {
    return anyPanelShown(canvasPanels.get());
}

std::string packHistoryButtonController::backScene() {
    const std::string asked = data::prefs::historyBackScene.get();
    return asked == "PackSelection" ? asked : std::string("PlayerCollections");
}

void packHistoryButtonController::goBack() {
    if (leaving_)
        return;
    leaving_ = true;
    Engine::current().scenes().load(backScene());
}

void packHistoryButtonController::toggleChanged(View* t) {
    if (!t)
        return;
    auto* toggle = t->component<Toggle>();
    const bool on = toggle && toggle->isOn();
    if (Label* label = firstLabelIn(t)) {
        label->setBold(on);
        label->setColor(on ? Color::rgba8(0x0B, 0x1E, 0x3F) : Color::rgba8(0xA9, 0xB8, 0xD4));
    }
    if (auto* pic = t->component<Picture>()) {
        const PictureRef& sprite = on ? tabOnSprite : tabOffSprite;
        if (sprite)
            pic->setSprite(sprite);
    }
}

void packHistoryButtonController::PlayButtonSound() {
    if (SoundManager* s = SoundManager::Instance())
        s->PlayButtonSound();
}

} // namespace tavrin
