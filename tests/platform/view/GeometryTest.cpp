// Rectangles and transforms of the UI geometry model.
#include "platform/view/View.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

void expectNear(Vec2 got, Vec2 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
}

} // namespace

TEST(Geometry, AnchorsPivotAndSize) {
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Vec2 size;       // expected
        Vec2 worldLL;    // expected world lower-left corner (parent 1000x2000 at origin)
    };
    // Size is the anchor span times the parent's size plus sizeDelta: "stretch both" is 1000 - 20
    // = 980 wide. The corner is the anchor point plus the anchored position, less pivot times
    // size: the top row starts at 2000 - 100 - 300 = 1600.
    const Case cases[] = {
        {"centred fixed", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {100, 50}, {450, 975}},
        {"stretch both", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {980, 1960}, {10, 20}},
        {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {200, 100}, {200, 100}, {10, 1890}},
        {"top stretch row", {0, 1}, {1, 1}, {0.5f, 1}, {0, -100}, {0, 300}, {1000, 300}, {0, 1600}},
        {"pivot bottom-right", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {50, 50}, {50, 50}, {945, 5}},
    };
    for (const auto& c : cases) {
        auto root = View::create("Root");
        // With its pivot at the lower left, the root's corner lies on the world origin, so world
        // values can be read as distances from that corner.
        root->setPivot({0, 0});
        root->setSizeDelta({1000, 2000});
        View* v = root->createChild("v");
        v->setAnchors(c.anchorMin, c.anchorMax);
        v->setPivot(c.pivot);
        v->setAnchoredPosition(c.anchored);
        v->setSizeDelta(c.sizeDelta);
        expectNear(v->size(), c.size, c.name);
        Vec2 corners[4];
        v->worldCorners(corners);
        expectNear(corners[0], c.worldLL, c.name);
        // setLocalPosition round-trips through the anchored position.
        Vec2 lp = v->localPosition();
        // Moved away first, so that for a view with an offset the check fails if setLocalPosition
        // does nothing.
        v->setAnchoredPosition({0, 0});
        v->setLocalPosition(lp);
        expectNear(v->anchoredPosition(), c.anchored, c.name);
    }
}

TEST(Geometry, RotationAndScaleAboutThePivot) {
    auto root = View::create("Root");
    root->setPivot({0, 0});
    root->setSizeDelta({1000, 1000});
    View* parent = root->createChild("parent");
    parent->setSizeDelta({200, 100});
    parent->setRotation(90);
    parent->setLocalScale(2);
    View* child = parent->createChild("child");
    child->setSizeDelta({10, 10});
    // Anchors and pivot are left at their defaults, so this offset counts from the parent's
    // centre.
    child->setAnchoredPosition({50, 0});
    // parent centre at (500,500); child 50 to the right of it in parent space,
    // turned 90 degrees and scaled 2: 100 above the centre.
    expectNear(child->worldPosition(), {500, 600}, "rotated scaled child");
    expectNear(child->worldToLocal({500, 600}), {0, 0}, "inverse");
    // The parent is 200 x 100, doubled to 400 x 200; the quarter turn then swaps the sides, giving
    // 200 wide and 400 high.
    Rect b = parent->worldBounds();
    EXPECT_NEAR(b.width, 200, 0.01f);
    EXPECT_NEAR(b.height, 400, 0.01f);
}

TEST(Geometry, ReparentKeepingWorldPosition) {
    auto root = View::create("Root");
    root->setPivot({0, 0});
    root->setSizeDelta({1000, 1000});
    View* a = root->createChild("a");
    a->setAnchoredPosition({100, 0});
    View* b = root->createChild("b");
    // The new parent differs from the old one in anchors, position, rotation and scale, so each of
    // these must be undone to keep the view in place.
    b->setAnchors({0, 0}, {0, 0});
    b->setAnchoredPosition({10, 10});
    b->setRotation(30);
    b->setLocalScale(0.5f);
    View* moving = a->createChild("moving");
    moving->setAnchoredPosition({20, 30});
    moving->setRotation(45);
    Vec2 before = moving->worldPosition();
    float rotBefore = moving->worldRotation();

    // With true the local values are worked out anew: the scale becomes 1 / 0.5 = 2 and the
    // rotation 45 - 30 = 15.
    moving->setParent(b, true);
    expectNear(moving->worldPosition(), before, "world kept");
    EXPECT_NEAR(moving->worldRotation(), rotBefore, 0.01f);
    EXPECT_NEAR(moving->localScale().x, 2.f, 0.001f);

    // With false the local values stay as they are and the view may jump on screen. The 15 degrees
    // worked out under b now apply under a.
    moving->setParent(a, false);
    EXPECT_NEAR(moving->rotation(), 15.f, 0.01f); // local values kept from b
}

TEST(Geometry, SetSizeWithStretchAnchors) {
    auto root = View::create("Root");
    root->setSizeDelta({400, 300});
    View* v = root->createChild("v");
    // Stretched across the width only, so x and y take different paths in setSize().
    v->setAnchors({0, 0}, {1, 0});
    v->setSize({350, 80});
    // The parent's 400 already counts towards the width, so the stored difference is 350 - 400 =
    // -50. The height has no stretch and is stored as it is.
    EXPECT_FLOAT_EQ(v->sizeDelta().x, -50);
    EXPECT_FLOAT_EQ(v->sizeDelta().y, 80);
    root->setSizeDelta({500, 300});
    // The difference stays at -50 when the parent grows: 500 - 50 = 450.
    EXPECT_FLOAT_EQ(v->size().x, 450); // follows its parent
}

// A safe-area view is placed in the canvas less the banner strip: a bottom
// bar sits on the strip's top edge, a stretched list ends there, a top bar
// stays at the top.
TEST(Geometry, SafeAreaLeavesTheBannerStripFree) {
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, sizeDelta;
        Rect world; // expected
    };
    // Taken from the constant, so the expected values follow if the strip's height changes.
    const float strip = safearea::kBannerHeight;
    // The bottom bar is centred: 540 - 500 = 40. The list loses 200 of the reduced height, half at
    // each end, so it starts 100 above the strip. The top bar starts at 1920 - 180 = 1740, as it
    // would without the strip.
    const Case cases[] = {
        {"bottom bar", {0.5f, 0.f}, {0.5f, 0.f}, {0.5f, 0.f}, {1000, 140}, {40, strip, 1000, 140}},
        {"stretched list", {0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}, {0, -200}, {0, strip + 100, 1080, 1920 - strip - 200}},
        {"top bar", {0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0, 180}, {0, 1740, 1080, 180}},
    };
    for (const auto& c : cases) {
        auto canvas = View::create("Canvas");
        canvas->setPivot({0.f, 0.f});
        canvas->setSizeDelta({1080.f, 1920.f});
        View* v = canvas->createChild("V");
        v->setAnchors(c.anchorMin, c.anchorMax);
        v->setPivot(c.pivot);
        v->setSizeDelta(c.sizeDelta);
        // Set after the anchors and sizes, so the rectangle read next must already take the flag
        // into account.
        v->setSafeArea(true);
        Rect w = v->worldBounds();
        expectNear({w.x, w.y}, {c.world.x, c.world.y}, c.name);
        expectNear(w.size(), c.world.size(), c.name);
    }
}
