// Rules of saved packs that need no view: which names the save dialog
// accepts, and how large and how close the cards of a saved pack are shown.
#pragma once

#include "data/Records.h"
#include "platform/view/Geometry.h"

#include <string_view>

namespace tavrin::packload {

// True when every character is a space (U+0020), also for an empty text. A
// tab or any other character makes the name usable.
bool ConsistsOfWhiteSpace(std::string_view s);

// Scale and flow-layout spacing of a saved pack's cards, by how many slots the
// row fills: up to 6 cards (player slot 6 empty) 1.1 and (44, 56); up to 10
// (slot 10 empty) 0.95 and (0, -8); otherwise 0.8 and (-47, -70), so
// neighbouring cards never overlap.
struct CardLayout {
    float scale;
    Vec2 spacing;
};
CardLayout savedPackLayout(const data::Record& savedPack);

// Columns of a savedPacks row.
namespace savedpack {
enum : std::size_t { Name = 0, Player0 = 1, Score = 13, SelectedPack = 14 };
inline constexpr std::size_t slots = 12;
} // namespace savedpack

} // namespace tavrin::packload
