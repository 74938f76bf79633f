// Fonts for text drawing and measuring. Faces come from the Debian font
// packages the setup script installs (Roboto for body text, Roboto Condensed
// and Bebas Neue for headings), found by file name under /usr/share/fonts or
// the folder in $TAVRIN_FONTS; DejaVu Sans stands in when neither is there.
// Opened fonts are cached by face and pixel size for the whole process, so
// every renderer and the measurer share them. Main thread only.
#pragma once

#include <string>
#include <string_view>

typedef struct _TTF_Font TTF_Font;

namespace tavrin::sdl {

enum class FontFamily {
    Body,      // Roboto
    Condensed, // Roboto Condensed (bold: Bebas Neue is all capitals, so it is
               // kept for headings that ask for it by name)
    Display,   // Bebas Neue
};

// The face a label is set in: bold labels (numbers, headings, buttons) in
// the condensed face, the rest in the body face. Drawing and measuring both
// use this, so measured sizes match what is drawn.
inline FontFamily labelFamily(bool bold) { return bold ? FontFamily::Condensed : FontFamily::Body; }

// The family of a layout's font name ("body", "condensed", "display", or a
// face name such as "Roboto" / "Bebas Neue"); Body for anything unknown.
FontFamily familyOf(std::string_view name);

// The font of the family, weight and pixel size (clamped to 1..1000).
// nullptr only when no font file at all could be opened (logged once).
TTF_Font* font(FontFamily family, bool bold, int pixelSize);

// The file that serves the family and weight ("" when none was found).
std::string fontFile(FontFamily family, bool bold);

// Closes every cached font (tests that count open fonts; shut-down).
void closeAllFonts();
// Fonts open now (one per family, weight and pixel size).
std::size_t openFontCount();

} // namespace tavrin::sdl
