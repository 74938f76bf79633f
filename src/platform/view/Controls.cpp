// Button, toggle and text input behaviour.
#include "platform/view/Controls.h"

#include "platform/text/RichText.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"

#include <algorithm>

namespace tavrin {

namespace {

// Runs the behaviour of buttons, toggles and text inputs. A click takes effect only if the
// control's own flag, its enabled state, its view's active state and the surrounding groups allow
// it. Toggles and their group point at each other with raw pointers, so whichever goes first
// clears the other's side. Text inputs share one focus slot, and edits change text_, then redraw
// through refresh(), and then, for typing and backspace, run the change callbacks.
TextInput*& focusedSlot() {
    static TextInput* f = nullptr;
    return f;
}

bool controlInteractable(const Component& c, bool own) {
    return own && c.enabled() && c.view().activeInHierarchy() && groupsInteractable(c.view());
}

} // namespace

// ---- Button ----------------------------------------------------------------

std::string Button::describe() const { return interactable_ ? std::string() : "disabled"; }

bool Button::interactableInHierarchy() const { return controlInteractable(*this, interactable_); }

bool Button::click() {
    if (!interactableInHierarchy()) return false;
    onClick_.invoke();
    return true;
}

void Button::onPointer(PointerEvent& event) {
    if (event.kind == PointerKind::Click) click();
}

// ---- Toggle ----------------------------------------------------------------

Toggle::~Toggle() {
    if (group_) group_->remove(this);
}

std::string Toggle::describe() const { return isOn_ ? "on" : "off"; }

bool Toggle::interactableInHierarchy() const { return controlInteractable(*this, interactable_); }

void Toggle::setIsOn(bool on, bool notify) {
    // Setting the current value does nothing, so a callback that sets the same state again does
    // not loop.
    if (isOn_ == on) return;
    isOn_ = on;
    if (View* g = graphic_.get()) g->setActive(on);
    // The other toggles go off before this one's callbacks run, with isOn_ already true. Turning
    // off skips this branch, so the calls do not chain back.
    if (on && group_) group_->turnedOn(this);
    if (notify) onValueChanged_.invoke(on);
}

void Toggle::setGraphic(View* graphic) {
    graphic_ = graphic;
    if (graphic) graphic->setActive(isOn_);
}

void Toggle::setGroup(ToggleGroup* group) {
    if (group_ == group) return;
    if (group_) group_->remove(this);
    group_ = group;
    if (group_) {
        group_->add(this);
        // A toggle that joins while on wins over the one that was on before.
        if (isOn_) group_->turnedOn(this);
    }
}

void Toggle::onPointer(PointerEvent& event) {
    if (event.kind != PointerKind::Click || !interactableInHierarchy()) return;
    // Only clicks are held to this rule; setIsOn(false) from code can still leave the group with
    // nothing on.
    if (isOn_ && group_ && !group_->allowSwitchOff()) return;
    setIsOn(!isOn_);
}

void Toggle::onDestroy() { setGroup(nullptr); }

ToggleGroup::~ToggleGroup() {
    for (Toggle* t : toggles_) t->group_ = nullptr;
}

void ToggleGroup::onDestroy() {
    // Cleared so that a toggle outliving the group does not call into it later.
    for (Toggle* t : toggles_) t->group_ = nullptr;
    toggles_.clear();
}

Toggle* ToggleGroup::activeToggle() const {
    for (Toggle* t : toggles_)
        if (t->isOn()) return t;
    return nullptr;
}

void ToggleGroup::add(Toggle* t) {
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}

void ToggleGroup::remove(Toggle* t) { toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end()); }

void ToggleGroup::turnedOn(Toggle* on) {
    // Loops over a copy, because setIsOn can run callbacks that change the group's list.
    for (Toggle* t : std::vector<Toggle*>(toggles_))
        if (t != on && t->isOn()) t->setIsOn(false);
}

// ---- TextInput -------------------------------------------------------------

std::string TextInput::describe() const {
    std::string d = "text='" + text_ + "'";
    if (focused_) d += " focused";
    return d;
}

bool TextInput::interactableInHierarchy() const { return controlInteractable(*this, interactable_); }

TextInput::~TextInput() {
    if (focusedSlot() == this) focusedSlot() = nullptr;
}

TextInput* TextInput::focusedField() { return focusedSlot(); }

void TextInput::setText(std::string text) {
    if (characterLimit_ > 0) {
        // Cut at a code point boundary.
        int count = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Only bytes that start a character are counted. With a limit of 2, "aéb" is cut at
            // byte 3, where "b" starts, leaving "aé".
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == characterLimit_) {
                text.resize(i);
                break;
            }
        }
    }
    // Text set by code redraws the field but does not run the change callbacks.
    text_ = std::move(text);
    refresh();
}

void TextInput::focus() {
    if (!interactableInHierarchy()) return;
    // The previous field finishes first, end-edit callbacks included; its endEdit() empties the
    // slot, so the slot is filled afterwards.
    if (focusedSlot() && focusedSlot() != this) focusedSlot()->endEdit();
    focusedSlot() = this;
    setFocused(true);
}

void TextInput::setFocused(bool focused) {
    // Without this, a second focus would store the focused picture as the one to restore.
    if (focused_ == focused) return;
    focused_ = focused;
    caretOn_ = true;
    caretTime_ = 0.0;
    if (auto* pic = view().component<Picture>()) {
        if (focused) {
            PictureRef own = pic->sprite();
            // The focused look is a packaged picture named by suffix: "Input/box" looks for
            // "Input/boxFocused". If there is none, the sprite stays and nothing is restored
            // later.
            PictureRef mark = own ? assets::picture(own->key() + "Focused") : nullptr;
            if (mark) {
                unfocusedPicture_ = own;
                pic->setSprite(mark);
            }
        } else if (unfocusedPicture_) {
            pic->setSprite(std::move(unfocusedPicture_));
            unfocusedPicture_ = nullptr;
        }
    }
    refresh();
}

void TextInput::update(double dt) {
    if (!focused_) return;
    caretTime_ += dt;
    if (caretTime_ >= kCaretBlink) {
        // Restarts from zero instead of carrying the remainder over, so a long frame flips the
        // caret just once.
        caretTime_ = 0.0;
        caretOn_ = !caretOn_;
        refresh();
    }
}

int TextInput::length() const {
    int count = 0;
    for (char ch : text_)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

std::string TextInput::displayText() const {
    // What was typed shows as typed: a "<b>" in a name is not markup.
    if (!focused_) return escapeMarkup(text_);
    // The hidden half of the blink keeps the caret's width, so the text stays put.
    return escapeMarkup(text_) + (caretOn_ ? "<color=#FFDB57>|</color>" : "<color=#FFDB5700>|</color>");
}

// Judges one character without its position, so Integer also takes a '-' in the middle. typeText
// passes 0x80 for non-ASCII input, which only Name and Standard accept.
bool TextInput::accepts(char32_t c) const {
    switch (contentType_) {
    case ContentType::Integer: return (c >= '0' && c <= '9') || c == '-';
    case ContentType::Decimal: return (c >= '0' && c <= '9') || c == '-' || c == '.';
    case ContentType::Alphanumeric:
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    case ContentType::Name:
    case ContentType::Standard: return c >= 0x20 && c != 0x7F;
    }
    return false;
}

void TextInput::typeText(std::string_view typed) {
    std::string before = text_;
    int count = length();
    std::size_t i = 0;
    while (i < typed.size()) {
        // One UTF-8 sequence at a time.
        unsigned char lead = static_cast<unsigned char>(typed[i]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // stray continuation byte counts as one.
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        // Input that ends inside a sequence must not push i past the end.
        len = std::min(len, typed.size() - i);
        char32_t cp = lead < 0x80 ? lead : 0x80; // any non-ASCII letter counts as printable
        if (characterLimit_ > 0 && count >= characterLimit_) break;
        if (accepts(cp)) {
            text_.append(typed.substr(i, len));
            ++count;
        }
        i += len;
    }
    // One call reports at most one change, and none when every character was refused.
    if (text_ != before) {
        refresh();
        onValueChanged_.invoke(text_);
    }
}

void TextInput::backspace() {
    if (text_.empty()) return;
    // Steps back over continuation bytes to remove a whole character: in "aé" it goes from byte 2
    // to 1 and leaves "a".
    std::size_t i = text_.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;
    text_.resize(i);
    refresh();
    onValueChanged_.invoke(text_);
}

void TextInput::endEdit() {
    // The slot is emptied before the callbacks, so one that focuses another field does not end
    // this one again. The end-edit callbacks run even if the field was not focused.
    if (focusedSlot() == this) focusedSlot() = nullptr;
    setFocused(false);
    onEndEdit_.invoke(text_);
}

void TextInput::submit() {
    // End-edit callbacks come before submit callbacks, and the submit ones get the text as it
    // stands after them.
    endEdit();
    onSubmit_.invoke(text_);
}

void TextInput::onPointer(PointerEvent& event) {
    if (event.kind == PointerKind::Click) focus();
}

void TextInput::onDestroy() {
    // Gives up focus without callbacks or a redraw, since the view is going away.
    if (focusedSlot() == this) focusedSlot() = nullptr;
    focused_ = false;
}

void TextInput::refresh() {
    if (View* tv = textView_.get())
        if (auto* label = tv->component<Label>()) label->setText(displayText());
    // The caret stands where the text begins: the hint goes while editing.
    if (View* ph = placeholder_.get()) ph->setActive(text_.empty() && !focused_);
    if (View* cv = counterView_.get()) {
        if (auto* label = cv->component<Label>()) {
            int n = length();
            std::string t = std::to_string(n) + "/" + std::to_string(characterLimit_);
            // The counter turns orange at the limit: with a limit of 12, "11/12" is plain and
            // "12/12" is coloured.
            label->setText(characterLimit_ > 0 && n >= characterLimit_ ? "<color=#FFA500>" + t + "</color>" : t);
        }
    }
}

} // namespace tavrin
