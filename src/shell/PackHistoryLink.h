// The way into the pack history, shared by the screens that lead there (the
// collection and the store): the screen the history returns to is handed
// over in "historyBackScene" just before the history loads.
#pragma once

#include "data/PreferenceKeys.h"
#include "platform/layout/Engine.h"

#include <string>

namespace tavrin {

inline void openPackHistory(const std::string& fromScene) {
    data::prefs::historyBackScene.set(fromScene);
    Engine::current().scenes().load("PackHistory");
}

} // namespace tavrin
