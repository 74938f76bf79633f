// Where the opening screen's "open again" leads. The regular free pack opens
// again at once; the limited free pack and the last owned copy of a pack
// lead to the store, the button saying so beforehand. That visit hands the
// store the pack's id (storeArrival): the store shows the tab where more of
// the pack can be had and keeps the social offer for a later visit, so the
// player meets what the button promised and no popup.
#pragma once

#include "data/PreferenceKeys.h"

#include <cstdint>
#include <string>

namespace tavrin::packs {

enum class OpenAgain { SamePack, Store };

// By the pack id and the owned count read when the screen was created (0
// when the pack was not among the owned packs).
inline OpenAgain openAgainTarget(const std::string& packId, std::int64_t ownedAtStart) {
    if (packId == "1")
        return OpenAgain::SamePack;
    if (packId == "70" || ownedAtStart <= 1)
        return OpenAgain::Store;
    return OpenAgain::SamePack;
}

// The pack "open again" came from; read once by the store and cleared.
inline constexpr data::prefs::TextKey storeArrival{"storeArrival", ""};

} // namespace tavrin::packs
