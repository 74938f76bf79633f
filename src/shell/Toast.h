// Short confirmations that never block: a glass pill low on the screen
// ("Pack saved", "+1,000 coins") that fades in, stays a moment and fades
// out while every tap goes through to the screen. It lives in the
// persistent root, so a confirmation survives the scene change that often
// follows the action it confirms (a deletion reloads the list). Each toast
// is recorded in the journal as "toast", so tests can read them.
//
// countUpCoins rolls a coin text from one balance to another (the balance
// counts up to its new value after a reward instead of jumping).
#pragma once

#include "platform/view/View.h"

#include <cstdint>
#include <string>

namespace tavrin::shell {

inline constexpr double kToastFadeIn = 0.2;
inline constexpr double kToastStay = 1.6;
inline constexpr double kToastFadeOut = 0.3;

// Shows `text` (rich text) in the toast, replacing one still on show. Does
// nothing without a running engine.
void toast(const std::string& text);

// Counts the coin text (a view with a Label) from `from` to `to` over
// `seconds`, in the wallet's "{0:0,0} <sprite=0>" form; the last frame shows
// `to` exactly.
void countUpCoins(View& coinText, std::int64_t from, std::int64_t to, double seconds = 0.6);

} // namespace tavrin::shell
