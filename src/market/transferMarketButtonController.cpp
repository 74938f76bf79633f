// The transfer market's frame; see transferMarketButtonController.h.
#include "market/transferMarketButtonController.h"

#include "platform/layout/Engine.h"
#include "platform/text/Color.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <cctype>

namespace tavrin {

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void transferMarketButtonController::declare(ControllerSpec& s) {
    s.field("canvasPanels", canvasPanels);
    s.field("backClickSceneName", backClickSceneName);
    s.field("clubNameText", clubNameText);
    s.field("pageView", pageView);
    s.field("buyTab", buyTab);
    s.field("sellTab", sellTab);
    s.field("tabOnSprite", tabOnSprite);
    s.field("tabOffSprite", tabOffSprite);
    s.operation("setClubName", [this] { setClubName(); });
    s.operation("toggleChanged", [this](const BindArg& a) { toggleChanged(a.asView()); });
    s.operation("showPage", [this](const BindArg& a) { showPage(a.asInt()); });
    s.operation("goBack", [this] { goBack(); });
    s.operation("buttonClickScene", [this](const BindArg& a) { buttonClickScene(a.asText()); });
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
}

void transferMarketButtonController::start() {
    setClubName();
    syncTabs();
}

void transferMarketButtonController::update(double) {
    syncTabs();
    Engine* e = Engine::currentOrNull();
    if (!e || !e->backPressed() || panelShown())
        return;
    goBack();
}

bool transferMarketButtonController::panelShown() const {
    return anyPanelShown(canvasPanels.get());
}

void transferMarketButtonController::setClubName() {
    showClubName(clubNameText);
}

void transferMarketButtonController::syncTabs() {
    View* v = pageView.get();
    auto* pager = v ? v->component<PagedScrollView>() : nullptr;
    if (!pager || pager->targetPage() == shownPage_)
        return;
    shownPage_ = pager->targetPage();
    View* tabs[] = {buyTab.get(), sellTab.get()};
    for (int i = 0; i < 2; ++i) {
        if (!tabs[i])
            continue;
        if (auto* t = tabs[i]->component<Toggle>())
            t->setIsOn(i == shownPage_, false);
        toggleChanged(tabs[i]);
    }
}

void transferMarketButtonController::toggleChanged(View* t) {
    if (!t)
        return;
    auto* toggle = t->component<Toggle>();
    bool on = toggle && toggle->isOn();
    if (Label* label = firstLabelIn(t)) {
        label->setText(upper(label->text()));
        label->setBold(on);
        label->setColor(on ? Color::rgba8(0x0B, 0x1E, 0x3F) : Color::rgba8(0xA9, 0xB8, 0xD4));
    }
    if (auto* pic = t->component<Picture>()) {
        const PictureRef& sprite = on ? tabOnSprite : tabOffSprite;
        if (sprite)
            pic->setSprite(sprite);
    }
    if (on)
        showPage(t == sellTab.get() ? 1 : 0);
}

void transferMarketButtonController::showPage(int page) {
    View* v = pageView.get();
    auto* pager = v ? v->component<PagedScrollView>() : nullptr;
    if (!pager || pager->targetPage() == page)
        return;
    PlayButtonSound();
    pager->goToPage(page);
}

void transferMarketButtonController::goBack() {
    buttonClickScene(backClickSceneName);
}

void transferMarketButtonController::buttonClickScene(const std::string& scene) {
    if (leaving_)
        return;
    leaving_ = true;
    Engine::current().scenes().load(scene);
}

void transferMarketButtonController::PlayButtonSound() {
    if (SoundManager* s = SoundManager::Instance())
        s->PlayButtonSound();
}

} // namespace tavrin
