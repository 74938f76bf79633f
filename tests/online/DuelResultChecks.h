// What a player sees of the duel's result panel once it has opened: the
// panel inside the screen and clear of the advert strip, and every reward
// tile inside the panel, clear of its texts and its button.
#pragma once

#include "platform/headless/Driver.h"
#include "platform/view/SafeArea.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin::test {

inline bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f && inner.x + inner.width <= outer.x + outer.width + 0.5f &&
           inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

inline void expectRewardTilesFit(Driver& d, std::size_t tiles) {
    const std::string body = "CanvasPanels/ResultPanel/Body";
    const Rect panel = d.view(body).worldBounds();
    EXPECT_TRUE(inside(panel, Rect(0.f, safearea::kBannerHeight, 1080.f, 1920.f - safearea::kBannerHeight))) << "the panel leaves the screen";
    View& row = d.view(body + "/Rewards");
    ASSERT_EQ(static_cast<std::size_t>(row.childCount()), tiles);
    for (const auto& tile : row.children()) {
        const Rect t = tile->worldBounds();
        EXPECT_TRUE(inside(t, panel)) << tile->name() << " sticks out of the panel";
        for (const char* part : {"/Title", "/Score", "/Subtitle", "/Button"})
            EXPECT_FALSE(t.overlaps(d.view(body + part).worldBounds())) << tile->name() << " covers " << part;
    }
}

} // namespace tavrin::test
