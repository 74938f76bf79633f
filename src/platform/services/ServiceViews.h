// Small helpers the view-based service forms share: stretched views,
// panels, labels and buttons in the game's look, built in code so the
// overlays need no layout files. Panels and buttons wear the same packaged
// pictures as the screens' own (the opaque glass panel, the gold button),
// so an alert or a house advert is one more dialog of the game; where a
// picture is missing (a test with no packaged folder) they are flat.
#pragma once

#include "platform/view/Color.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"
#include "platform/view/View.h"

#include <functional>
#include <string>
#include <string_view>

namespace tavrin::serviceviews {

inline const Color kDim = Color::rgba8(0, 0, 0, 153);          // 60 % black
inline const Color kGlass = Color::rgba8(0x0E, 0x24, 0x47); // opaque, as the panels
inline const Color kHairline = Color::rgba8(0xFF, 0xDB, 0x57, 102);
inline const Color kGold = Color::rgba8(0xFF, 0xDB, 0x57);
inline const Color kButtonGold = Color::rgba8(0xE0, 0xB1, 0x3A);
inline const Color kNavy = Color::rgba8(0x0B, 0x1E, 0x3F);
inline const Color kSecondary = Color::rgba8(0xA9, 0xB8, 0xD4);

// A child filling its parent.
View& stretched(View& parent, std::string name);
// A child of a fixed size, its centre at `offset` from the parent's centre.
View& centred(View& parent, std::string name, Vec2 size, Vec2 offset = {0.f, 0.f});
// A flat coloured surface that takes taps (so nothing beneath gets them).
Picture& surface(View& view, const Color& color);
// A surface showing a packaged picture, or flat in `fallback` without it.
Picture& pictured(View& view, std::string_view pictureKey, const Color& fallback);

// The pictures of the game's dialogs.
inline constexpr std::string_view kPanelPicture = "UI/panel";           // with a title bar
inline constexpr std::string_view kPanelSmallPicture = "UI/panelSmall"; // no title bar
inline constexpr std::string_view kButtonPicture = "UI/buttonPrimary";
// The title of a panel: the gold heading at the top, as on every screen's panels.
Label& panelTitle(View& panel, std::string text, float width);
Label& label(View& view, std::string text, float fontSize, const Color& color,
             TextAlign align = TextAlign::Center, bool bold = false);
// A gold button with a centred caption; the view gets the Button.
Button& button(View& parent, std::string name, std::string caption, Vec2 size, Vec2 offset,
               std::function<void()> onClick);

} // namespace tavrin::serviceviews
