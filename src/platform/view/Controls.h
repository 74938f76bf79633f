// Interactive controls: button, toggle (with optional group) and text input.
// They react to the click the pointer dispatcher sends them and run their
// action lists; all do nothing while not interactable (their own flag or an
// opacity group above them).
#pragma once

#include "platform/view/Action.h"
#include "platform/view/Assets.h"
#include "platform/view/Component.h"
#include "platform/view/View.h"

#include <string>
#include <vector>

namespace tavrin {

class Button : public Component {
public:
    std::string typeName() const override { return "Button"; }
    std::string describe() const override;

    bool interactable() const { return interactable_; }
    void setInteractable(bool i) { interactable_ = i; }
    // Own flag, enabled, and every opacity group above allows it.
    bool interactableInHierarchy() const;

    // Runs on a click; screens add to it, replace it (set) or clear it.
    Action<>& onClick() { return onClick_; }
    // What a click does: runs the actions when interactable. Returns whether
    // they ran.
    bool click();

    bool handles(PointerKind kind) const override { return kind == PointerKind::Click; }
    void onPointer(PointerEvent& event) override;

private:
    bool interactable_ = true;
    Action<> onClick_;
};

class ToggleGroup;

class Toggle : public Component {
public:
    ~Toggle() override;
    std::string typeName() const override { return "Toggle"; }
    std::string describe() const override;

    bool isOn() const { return isOn_; }
    // Changes the state; runs onValueChanged when it changed and notify.
    void setIsOn(bool on, bool notify = true);
    bool interactable() const { return interactable_; }
    void setInteractable(bool i) { interactable_ = i; }
    bool interactableInHierarchy() const;
    Action<bool>& onValueChanged() { return onValueChanged_; }
    // Shown while on (a check mark); may be null.
    View* graphic() const { return graphic_.get(); }
    void setGraphic(View* graphic);
    ToggleGroup* group() const { return group_; }
    void setGroup(ToggleGroup* group);

    bool handles(PointerKind kind) const override { return kind == PointerKind::Click; }
    void onPointer(PointerEvent& event) override;
    void onDestroy() override;

private:
    friend class ToggleGroup;
    bool isOn_ = false;
    bool interactable_ = true;
    Action<bool> onValueChanged_;
    ViewHandle graphic_;
    ToggleGroup* group_ = nullptr;
};

// At most one toggle of the group is on; with allowSwitchOff false, the on
// toggle cannot be switched off by a tap.
class ToggleGroup : public Component {
public:
    ~ToggleGroup() override;
    std::string typeName() const override { return "ToggleGroup"; }
    bool allowSwitchOff() const { return allowSwitchOff_; }
    void setAllowSwitchOff(bool a) { allowSwitchOff_ = a; }
    const std::vector<Toggle*>& toggles() const { return toggles_; }
    Toggle* activeToggle() const;
    void onDestroy() override;

private:
    friend class Toggle;
    void add(Toggle* t);
    void remove(Toggle* t);
    void turnedOn(Toggle* t);
    bool allowSwitchOff_ = false;
    std::vector<Toggle*> toggles_;
};

// A one-line text field. A tap focuses it (the frame loop sends typed text
// to the focused field); ending the edit (return key, focus lost, or the
// driver's type) runs onEndEdit with the text. The shown text goes to the
// Label of textView, the placeholder view is shown while the text is empty.
class TextInput : public Component {
public:
    enum class ContentType { Standard, Integer, Decimal, Alphanumeric, Name };

    ~TextInput() override;
    std::string typeName() const override { return "TextInput"; }
    std::string describe() const override;

    const std::string& text() const { return text_; }
    // Sets the text without running actions (truncated to the limit).
    void setText(std::string text);
    int characterLimit() const { return characterLimit_; }
    void setCharacterLimit(int limit) { characterLimit_ = limit; }
    ContentType contentType() const { return contentType_; }
    void setContentType(ContentType t) { contentType_ = t; }
    bool interactable() const { return interactable_; }
    void setInteractable(bool i) { interactable_ = i; }
    bool interactableInHierarchy() const;

    View* textView() const { return textView_.get(); }
    void setTextView(View* v) { textView_ = v; refresh(); }
    View* placeholder() const { return placeholder_.get(); }
    void setPlaceholder(View* v) { placeholder_ = v; refresh(); }
    // A label that shows how much of the limit is used ("12/20"), in the
    // warning colour once the limit is reached, so a cut is never silent.
    View* counterView() const { return counterView_.get(); }
    void setCounterView(View* v) { counterView_ = v; refresh(); }

    Action<const std::string&>& onValueChanged() { return onValueChanged_; }
    Action<const std::string&>& onEndEdit() { return onEndEdit_; }
    // The return key: the edit ends (onEndEdit), then onSubmit runs.
    Action<const std::string&>& onSubmit() { return onSubmit_; }

    bool focused() const { return focused_; }
    void focus();
    // Typed characters: appended when the content type allows them and the
    // limit is not reached; runs onValueChanged when the text changed.
    void typeText(std::string_view typed);
    void backspace();
    // Ends the edit: unfocuses and runs onEndEdit.
    void endEdit();
    // The return key: ends the edit and runs onSubmit.
    void submit();

    // While focused the field shows a blinking caret after its text and,
    // when its picture "K" has a sibling picture "KFocused", wears that one
    // (the focus mark).
    static constexpr double kCaretBlink = 0.5;
    bool caretShown() const { return focused_ && caretOn_; }
    std::string displayText() const;

    // The field focused now, or nullptr.
    static TextInput* focusedField();

    bool handles(PointerKind kind) const override { return kind == PointerKind::Click; }
    void onPointer(PointerEvent& event) override;
    void awake() override { refresh(); }
    void update(double dt) override;
    void onDestroy() override;

private:
    void refresh();
    void setFocused(bool focused);
    bool accepts(char32_t c) const;
    int length() const;

    std::string text_;
    int characterLimit_ = 0;
    ContentType contentType_ = ContentType::Standard;
    bool interactable_ = true;
    bool focused_ = false;
    ViewHandle textView_;
    ViewHandle placeholder_;
    ViewHandle counterView_;
    bool caretOn_ = true;
    double caretTime_ = 0.0;
    PictureRef unfocusedPicture_; // the field's own picture while it wears the focused one
    Action<const std::string&> onValueChanged_;
    Action<const std::string&> onEndEdit_;
    Action<const std::string&> onSubmit_;
};

} // namespace tavrin
