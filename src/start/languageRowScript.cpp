// The settings panel's language row.
#include "start/languageRowScript.h"

#include "data/coinManager.h"
#include "platform/core/Log.h"
#include "platform/services/Preferences.h"
#include "platform/services/Texts.h"
#include "platform/view/Color.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"

#include <string_view>
#include <vector>

namespace tavrin {

namespace {

// Switches the language from a row of buttons and rewrites the labels already on screen. choose()
// climbs to the root view, collects the labels that still show their key's text, changes the
// language, rewrites those labels, then redraws the coin read-out and the buttons. The collecting
// has to come before the switch, because it compares each label with the old language's text.
constexpr std::string_view kTagPrefix = "textKey:";

// Keeps a handle, not a pointer, so the rewrite can skip a view that no longer exists.
struct Keyed {
    ViewHandle view;
    std::string key;
};

// Labels of the tree that still show their layout key's text. A keyed label
// that a screen has since filled with text of its own is left to its
// screen.
void collectKeyed(View& v, std::vector<Keyed>& out) {
    if (v.destroyed()) return;
    if (auto* label = v.component<Label>()) {
        for (const auto& tag : v.tags()) {
            // rfind from position 0 can match only at the start, so this is a prefix test:
            // "textKey:quit" passes and leaves the key "quit".
            if (tag.rfind(kTagPrefix, 0) != 0) continue;
            std::string key = tag.substr(kTagPrefix.size());
            if (label->text() == Texts::global().get(key)) out.push_back({ViewHandle(&v), std::move(key)});
        }
    }
    for (const auto& c : v.children()) collectKeyed(*c, out);
}

} // namespace

void languageRowScript::declare(ControllerDecl& s) {
    s.field("row", row);
    s.field("coinText", coinText);
    s.operation("choose", [this](const BindArg& a) { choose(a.asText()); });
}

void languageRowScript::awake() { showChoice(); }

void languageRowScript::choose(const std::string& code) {
    if (!Texts::isLanguage(code) || code == Texts::global().language()) return;
    View* top = &view();
    while (top->parent()) top = top->parent();
    std::vector<Keyed> keyed;
    collectKeyed(*top, keyed);
    // A failed switch ends here, before any label or button has been touched.
    if (!Texts::setLanguage(Preferences::global(), code)) return;
    for (auto& k : keyed)
        if (View* v = k.view.get()) v->require<Label>().setText(Texts::global().get(k.key));
    data::coinManager(coinText).updateCoinText();
    showChoice();
    log::line("language: " + code);
}

void languageRowScript::showChoice() {
    View* r = row.get();
    if (!r) return;
    const std::string& current = Texts::global().language();
    for (const auto& lang : Texts::languages()) {
        View* button = r->find(std::string(lang.code));
        if (!button) continue;
        const bool chosen = lang.code == current;
        if (auto* p = button->component<Picture>()) p->setSpriteKey(chosen ? "UI/buttonPrimary" : "UI/buttonSecondary");
        if (button->childCount() > 0)
            if (auto* l = button->child(0)->component<Label>())
                l->setColor(chosen ? Color{11.f / 255.f, 30.f / 255.f, 63.f / 255.f, 1.f} : colors::white);
    }
}

} // namespace tavrin
