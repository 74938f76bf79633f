// Service view helpers.
#include "platform/services/ServiceViews.h"

namespace tavrin::serviceviews {

// With the anchors on opposite corners the size delta is added to the parent's size, so zero means
// exactly as large as the parent, also after it is resized. The parent owns the child.
View& stretched(View& parent, std::string name) {
    View& v = *parent.createChild(std::move(name));
    v.setAnchors({0.f, 0.f}, {1.f, 1.f});
    v.setSizeDelta({0.f, 0.f});
    v.setAnchoredPosition({0.f, 0.f});
    return v;
}

// Both anchors are one point, so the size delta is the size itself, whatever the parent measures.
View& centred(View& parent, std::string name, Vec2 size, Vec2 offset) {
    View& v = *parent.createChild(std::move(name));
    v.setAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    v.setSizeDelta(size);
    v.setAnchoredPosition(offset);
    return v;
}

Picture& surface(View& view, const Color& color) {
    Picture& p = view.addComponent<Picture>();
    p.setColor(color);
    p.setRaycastTarget(true);
    return p;
}

Picture& pictured(View& view, std::string_view pictureKey, const Color& fallback) {
    Picture& p = surface(view, fallback);
    // The fallback colour is replaced by white only once the picture is found, so that it shows in
    // its own colours.
    if (p.setSpriteKey(pictureKey)) p.setColor(colors::white);
    return p;
}

Label& panelTitle(View& panel, std::string text, float width) {
    View& v = *panel.createChild("Title");
    v.setAnchors({0.5f, 1.f}, {0.5f, 1.f});
    v.setSizeDelta({width, 100.f});
    // Measured down from the panel's top edge: the 100-high box spans 12 to 112 below it.
    v.setAnchoredPosition({0.f, -62.f});
    Label& l = label(v, std::move(text), 60.f, kGold, TextAlign::Center, true);
    // Must follow label(), which turns wrapping on. A long title stays on one line, with 36 as its
    // smallest size.
    l.setWrap(false);
    l.setMinFontSize(36.f);
    return l;
}

Label& label(View& view, std::string text, float fontSize, const Color& color, TextAlign align,
             bool bold) {
    Label& l = view.addComponent<Label>(std::move(text));
    l.setFontSize(fontSize);
    l.setColor(color);
    l.setAlignment(align);
    l.setWrap(true);
    l.setBold(bold);
    // Lets a tap on the text reach the surface beneath, such as the button around its caption.
    l.setRaycastTarget(false);
    return l;
}

Button& button(View& parent, std::string name, std::string caption, Vec2 size, Vec2 offset,
               std::function<void()> onClick) {
    View& v = centred(parent, std::move(name), size, offset);
    pictured(v, kButtonPicture, kButtonGold);
    Button& b = v.addComponent<Button>();
    // The button keeps the callback, so whatever it captures by reference must outlive the view.
    b.onClick().add(std::move(onClick));
    View& text = stretched(v, "Text");
    label(text, std::move(caption), 48.f, kNavy, TextAlign::Center, true).setWrap(false);
    return b;
}

} // namespace tavrin::serviceviews
