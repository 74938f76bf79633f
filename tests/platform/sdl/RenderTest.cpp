// Offscreen renders of small known scenes, checked at a few pixels: plain and
// tinted pictures, fills, rotation, opacity groups, masks, texts with inline
// icons, particles, and the letterbox mapping.
#include "SdlFixtures.h"

#include "platform/sdl/OffscreenCanvas.h"
#include "platform/sdl/ParticleEffect.h"
#include "platform/view/Draw.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace tavrin;
using namespace tavrin::sdl;
using tavrin::testing::box;
using tavrin::testing::canvasRoot;

namespace {

struct Rgb {
    int r, g, b;
};
Rgb rgb(std::uint32_t c) { return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)}; }

::testing::AssertionResult near(std::uint32_t got, Rgb want, int tolerance = 6) {
    Rgb g = rgb(got);
    if (std::abs(g.r - want.r) <= tolerance && std::abs(g.g - want.g) <= tolerance && std::abs(g.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    char buf[96];
    std::snprintf(buf, sizeof buf, "got (%d,%d,%d), want (%d,%d,%d)", g.r, g.g, g.b, want.r, want.g, want.b);
    return ::testing::AssertionFailure() << buf;
}

const Rgb kBackground{0x05, 0x0D, 0x1E};

Picture& plain(View& v, Color c) {
    auto& p = v.addComponent<Picture>();
    p.setColor(c);
    return p;
}

// Saves the canvas when TAVRIN_TEST_PNG_DIR is set, to look at by eye.
void keep(const OffscreenCanvas& canvas, const std::string& name) {
    if (const char* dir = std::getenv("TAVRIN_TEST_PNG_DIR")) canvas.savePng(std::filesystem::path(dir) / (name + ".png"));
}

class RenderTest : public ::testing::Test {
protected:
    tavrin::testing::TempAssets assets{"render"};
    OffscreenCanvas canvas{1080, 1920};
};

} // namespace

TEST_F(RenderTest, PlainRectanglesOpacityAndOrder) {
    auto root = canvasRoot();
    plain(*box(*root, "red", {100, 100, 200, 200}), Color::rgba8(255, 0, 0));
    // A later sibling draws on top; half-transparent blue over red.
    plain(*box(*root, "blue", {200, 200, 200, 200}), Color{0.f, 0.f, 1.f, 0.5f});
    // An opacity group halves a white square.
    View* group = box(*root, "group", {600, 100, 200, 200});
    group->addComponent<OpacityGroup>().setAlpha(0.5f);
    plain(*box(*group, "white", {0, 0, 200, 200}), colors::white);
    // Inactive views are not drawn.
    box(*root, "hidden", {600, 600, 100, 100})->addComponent<Picture>();
    root->find("hidden")->setActive(false);
    canvas.render(*root);
    keep(canvas, "plain");

    EXPECT_TRUE(near(canvas.pixelAtCanvas({150, 150}), {255, 0, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({250, 250}), {128, 0, 127}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({350, 350}), {2, 6, 143}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({700, 200}), {130, 134, 143}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({650, 650}), kBackground));
    // y up: the red box is near the bottom of the picture.
    EXPECT_TRUE(near(canvas.pixel(150, 1920 - 150), {255, 0, 0}));
}

TEST_F(RenderTest, PicturesAreScaledTintedAndRotated) {
    // 4 x 2 picture: left half green, right half white.
    PictureRef pic = assets.picture("UI/halves", 4, 2, [](int x, int) { return x < 2 ? 0xFF00FF00u : 0xFFFFFFFFu; });
    ASSERT_TRUE(pic);
    auto root = canvasRoot();
    box(*root, "scaled", {0, 0, 400, 200})->addComponent<Picture>(pic);
    auto& tinted = box(*root, "tinted", {0, 400, 400, 200})->addComponent<Picture>(pic);
    tinted.setColor(Color::rgba8(255, 0, 0));
    // Rotated a quarter turn counter-clockwise about its centre: the left
    // (green) half ends at the bottom.
    View* rotated = box(*root, "rotated", {500, 800, 400, 200});
    rotated->setPivot({0.5f, 0.5f});
    rotated->setAnchoredPosition({700, 900});
    rotated->setRotation(90.f);
    rotated->addComponent<Picture>(pic);
    canvas.render(*root);
    keep(canvas, "pictures");

    EXPECT_TRUE(near(canvas.pixelAtCanvas({50, 100}), {0, 255, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({350, 100}), {255, 255, 255}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({50, 500}), {0, 0, 0}));   // green x red tint
    EXPECT_TRUE(near(canvas.pixelAtCanvas({350, 500}), {255, 0, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({700, 750}), {0, 255, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({700, 1050}), {255, 255, 255}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({550, 900}), kBackground)); // outside the turned box
}

TEST_F(RenderTest, TransparentEdgesNineSlicesAndFades) {
    // 100 x 100: a 10 px transparent frame around a green body.
    PictureRef framed = assets.picture("UI/framed", 100, 100, [](int x, int y) {
        bool edge = x < 10 || y < 10 || x >= 90 || y >= 90;
        return edge ? 0x00000000u : 0xFF00FF00u;
    });
    // 30 x 30 with 10 px borders: red corners, blue edges, white centre.
    PictureRef sliced = assets.picture("UI/sliced", 30, 30, [](int x, int y) {
        bool ex = x < 10 || x >= 20, ey = y < 10 || y >= 20;
        return ex && ey ? 0xFFFF0000u : (ex || ey) ? 0xFF0000FFu : 0xFFFFFFFFu;
    });
    setSliceBorder("UI/sliced", {10, 10, 10, 10});
    auto root = canvasRoot();
    plain(*box(*root, "under", {0, 0, 1080, 400}), Color::rgba8(255, 0, 0));
    box(*root, "framed", {100, 100, 100, 100})->addComponent<Picture>(framed);
    auto& faded = box(*root, "faded", {300, 100, 100, 100})->addComponent<Picture>(framed);
    faded.setAlpha(0.5f);
    box(*root, "sliced", {500, 100, 300, 120})->addComponent<Picture>(sliced);
    canvas.render(*root);
    keep(canvas, "edges");
    setSliceBorder("UI/sliced", {});

    EXPECT_TRUE(near(canvas.pixelAtCanvas({105, 105}), {255, 0, 0}));  // through the frame
    EXPECT_TRUE(near(canvas.pixelAtCanvas({150, 150}), {0, 255, 0}));  // the body
    EXPECT_TRUE(near(canvas.pixelAtCanvas({350, 150}), {128, 128, 0})); // half over red
    EXPECT_TRUE(near(canvas.pixelAtCanvas({305, 105}), {255, 0, 0}));
    // Corners keep their 10 px, edges and centre stretch.
    EXPECT_TRUE(near(canvas.pixelAtCanvas({505, 215}), {255, 0, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({795, 105}), {255, 0, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({650, 215}), {0, 0, 255}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({505, 160}), {0, 0, 255}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({530, 160}), {255, 255, 255}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({780, 130}), {255, 255, 255}));
}

TEST_F(RenderTest, ATweenedPictureIsDrawnAtItsSizeFromACachedOne) {
    PictureRef framed = assets.picture("UI/framed2", 100, 100, [](int x, int y) {
        bool edge = x < 10 || y < 10 || x >= 90 || y >= 90;
        return edge ? 0x00000000u : 0xFF00FF00u;
    });
    auto root = canvasRoot();
    plain(*box(*root, "under", {0, 0, 1080, 600}), Color::rgba8(255, 0, 0));
    View* v = box(*root, "framed", {100, 100, 100, 100});
    v->addComponent<Picture>(framed);
    canvas.render(*root);
    std::uint64_t made = canvas.renderer().textures().created();
    // Next frame it is twice as big (mid-tween): the cached texture is scaled.
    v->setSizeDelta({200, 200});
    canvas.render(*root);
    EXPECT_EQ(canvas.renderer().textures().created(), made);
    EXPECT_TRUE(near(canvas.pixelAtCanvas({110, 110}), {255, 0, 0}));  // the frame, 20 px now
    EXPECT_TRUE(near(canvas.pixelAtCanvas({125, 125}), {0, 255, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({290, 290}), {255, 0, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({275, 200}), {0, 255, 0}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({310, 200}), {255, 0, 0}));  // outside
}

TEST_F(RenderTest, FillsCoverTheRightPart) {
    struct Case {
        const char* name;
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        Vec2 filled;  // a point (relative to the box) that must be drawn
        Vec2 empty;   // and one that must not
    };
    // Boxes are 200 x 200.
    const Case cases[] = {
        {"left half", FillMethod::Horizontal, 0, true, 0.5f, {50, 100}, {150, 100}},
        {"right quarter", FillMethod::Horizontal, 1, true, 0.25f, {190, 100}, {140, 100}},
        {"bottom half", FillMethod::Vertical, 0, true, 0.5f, {100, 50}, {100, 150}},
        {"top third", FillMethod::Vertical, 1, true, 0.33f, {100, 180}, {100, 120}},
        // From the top, clockwise a quarter: the upper right quadrant.
        {"radial top cw", FillMethod::Radial360, 2, true, 0.25f, {150, 150}, {50, 150}},
        {"radial top ccw", FillMethod::Radial360, 2, false, 0.25f, {50, 150}, {150, 150}},
        // From the bottom, clockwise three quarters: all but the lower right.
        {"radial bottom 3/4", FillMethod::Radial360, 0, true, 0.75f, {50, 50}, {150, 50}},
        {"radial nearly full", FillMethod::Radial360, 1, true, 0.99f, {150, 150}, {250, 100}},
    };
    auto root = canvasRoot();
    int i = 0;
    for (const auto& c : cases) {
        float x = static_cast<float>((i % 4) * 260 + 20), y = static_cast<float>((i / 4) * 260 + 20);
        auto& p = plain(*box(*root, c.name, {x, y, 200, 200}), colors::white);
        p.setFillMethod(c.method);
        p.setFillOrigin(c.origin);
        p.setFillClockwise(c.clockwise);
        p.setFillAmount(c.amount);
        ++i;
    }
    canvas.render(*root);
    keep(canvas, "fills");
    i = 0;
    for (const auto& c : cases) {
        Vec2 at{static_cast<float>((i % 4) * 260 + 20), static_cast<float>((i / 4) * 260 + 20)};
        EXPECT_TRUE(near(canvas.pixelAtCanvas(at + c.filled), {255, 255, 255})) << c.name;
        EXPECT_TRUE(near(canvas.pixelAtCanvas(at + c.empty), kBackground)) << c.name;
        ++i;
    }
}

TEST_F(RenderTest, MaskClipsScrolledContent) {
    auto root = canvasRoot();
    View* viewport = box(*root, "viewport", {100, 100, 400, 400});
    viewport->addComponent<Mask>();
    View* content = box(*viewport, "content", {0, -300, 400, 1000});
    for (int row = 0; row < 10; ++row)
        plain(*box(*content, "row" + std::to_string(row), {0, row * 100.f, 400, 90}), Color::rgba8(255, 219, 87));
    canvas.render(*root);
    keep(canvas, "mask");
    EXPECT_TRUE(near(canvas.pixelAtCanvas({300, 150}), {255, 219, 87}));
    EXPECT_TRUE(near(canvas.pixelAtCanvas({300, 50}), kBackground));  // content below the viewport
    EXPECT_TRUE(near(canvas.pixelAtCanvas({300, 550}), kBackground)); // and above it
    EXPECT_TRUE(near(canvas.pixelAtCanvas({600, 300}), kBackground));
}

TEST_F(RenderTest, TextIsDrawnInItsBoxWithInlineIcons) {
    auto root = canvasRoot();
    View* left = box(*root, "left", {100, 1500, 800, 100});
    auto& l = left->addComponent<Label>("<b>HELLO</b>");
    l.setAlignment(TextAlign::Left);
    l.setFontSize(80);
    // A coin icon after an amount, right-aligned.
    View* coins = box(*root, "coins", {100, 1300, 800, 100});
    auto& c = coins->addComponent<Label>("1,250 <sprite=0>");
    c.setAlignment(TextAlign::Right);
    c.setFontSize(80);
    canvas.render(*root);
    keep(canvas, "text");

    auto inked = [&](Rect r) {
        int n = 0;
        for (float y = r.y; y < r.y + r.height; y += 2)
            for (float x = r.x; x < r.x + r.width; x += 2) {
                Rgb p = rgb(canvas.pixelAtCanvas({x, y}));
                if (p.r > 128 && p.g > 128) ++n;
            }
        return n;
    };
    // Left-aligned text starts at the left edge and ends well before the right.
    EXPECT_GT(inked({100, 1500, 100, 100}), 20);
    EXPECT_EQ(inked({700, 1500, 200, 100}), 0);
    // The coin sits at the right end: gold (red and green high, blue low).
    int gold = 0;
    for (float x = 800; x < 900; x += 2)
        for (float y = 1300; y < 1400; y += 2) {
            Rgb p = rgb(canvas.pixelAtCanvas({x, y}));
            if (p.r > 180 && p.g > 120 && p.b < 110) ++gold;
        }
    EXPECT_GT(gold, 100);
    EXPECT_EQ(inked({100, 1300, 300, 100}), 0);
}

TEST_F(RenderTest, ParticlesAreDrawnWhereTheyFly) {
    auto root = canvasRoot();
    View* emitter = box(*root, "emitter", {500, 500, 10, 10});
    emitter->setPivot({0, 0});
    ParticleEffect::Settings s;
    s.speedMin = s.speedMax = 0.f;
    s.startSize = s.endSize = 80.f;
    s.colorOverLife = Gradient{{0.f, Color::rgba8(255, 0, 0)}, {1.f, Color::rgba8(255, 0, 0)}};
    s.lifetimeMin = s.lifetimeMax = 10.f;
    s.emissionRate = 0.f;
    s.burst = 3;
    s.seed = 7;
    auto& fx = emitter->addComponent<ParticleEffect>(s);
    fx.play();
    fx.step(0.1);
    canvas.render(*root);
    Rgb centre = rgb(canvas.pixelAtCanvas({500, 500}));
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 40);
    EXPECT_TRUE(near(canvas.pixelAtCanvas({600, 600}), kBackground));
    EXPECT_EQ(canvas.renderer().stats().particles, 3);
}

TEST(Letterbox, CanvasIsCentredAndScaledUniformly) {
    struct Case {
        int w, h;
        float scale;
        int vx, vy;
    };
    const Case cases[] = {
        {1080, 1920, 1.f, 0, 0},
        {540, 960, 0.5f, 0, 0},
        {1000, 960, 0.5f, 230, 0},  // wide window: bars left and right
        {540, 1200, 0.5f, 0, 120},  // tall window: bars above and below
    };
    for (const auto& c : cases) {
        OffscreenCanvas canvas(c.w, c.h);
        ViewRenderer& r = canvas.renderer();
        EXPECT_FLOAT_EQ(r.scale(), c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(r.viewportX(), c.vx) << c.w << "x" << c.h;
        EXPECT_EQ(r.viewportY(), c.vy) << c.w << "x" << c.h;
        // The canvas origin (bottom left) maps to the viewport's lower-left
        // pixel corner, and back.
        Vec2 px = r.canvasToPixel({0, 0});
        EXPECT_FLOAT_EQ(px.x, static_cast<float>(c.vx));
        EXPECT_FLOAT_EQ(px.y, static_cast<float>(c.vy) + 1920.f * c.scale);
        Vec2 back = r.pixelToCanvas(r.canvasToPixel({300, 700}));
        EXPECT_NEAR(back.x, 300, 0.01);
        EXPECT_NEAR(back.y, 700, 0.01);
        // The bars stay black after a frame, even under a full-canvas picture.
        auto root = canvasRoot();
        plain(*box(*root, "bg", {0, 0, 1080, 1920}), colors::white);
        canvas.render(*root);
        if (c.vx > 0) {
            EXPECT_EQ(canvas.pixel(c.vx / 2, c.h / 2) & 0xFFFFFF, 0u);
        }
        if (c.vy > 0) {
            EXPECT_EQ(canvas.pixel(c.w / 2, c.vy / 2) & 0xFFFFFF, 0u);
        }
    }
}

TEST_F(RenderTest, ALargePictureTurnedAtAnAngleIsDrawnWhole) {
    // Tall beams and card-sized pictures turn during the reveal; the software
    // renderer must draw them as solid, not as split or striped bands.
    PictureRef pic = assets.picture("UI/beam", 64, 340, [](int, int) { return 0xFFFFFFFFu; });
    ASSERT_TRUE(pic);
    auto root = canvasRoot();
    View* beam = box(*root, "beam", {380, 110, 320, 1700});
    beam->setPivot({0.5f, 0.5f});
    beam->setAnchoredPosition({540, 960});
    beam->setRotation(24.f);
    beam->addComponent<Picture>(pic);
    canvas.render(*root);
    keep(canvas, "turned-beam");

    // Every point of the beam's centre line, and points well inside its
    // edges, are white.
    const float rad = 24.f * 3.14159265f / 180.f;
    const float ux = -std::sin(rad), uy = std::cos(rad); // the beam's length, turned
    const float vx = std::cos(rad), vy = std::sin(rad);  // its width, turned
    int wrong = 0;
    for (int along = -800; along <= 800; along += 40) {
        for (int across : {-120, 0, 120}) {
            float x = 540.f + ux * static_cast<float>(along) + vx * static_cast<float>(across);
            float y = 960.f + uy * static_cast<float>(along) + vy * static_cast<float>(across);
            if (!near(canvas.pixelAtCanvas({x, y}), {255, 255, 255}, 12)) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A frame that redraws only the changed area over the last one gives the
// same pixels as drawing the whole new frame: moved, turned, tinted and
// retexted views, over a picture background and under an overlapping one.
TEST_F(RenderTest, APartialFrameMatchesAWholeOne) {
    auto gradient = assets.picture("UI/grad", 64, 64, [](int x, int y) {
        return 0xFF000000u | (static_cast<std::uint32_t>(x * 4) << 16) | (static_cast<std::uint32_t>(y * 4) << 8) | 0x40u;
    });
    auto card = assets.picture("Cards/card", 40, 56, [](int x, int y) {
        bool corner = (x < 4 && y < 4) || (x > 35 && y > 51);
        return corner ? 0u : 0xFFE0B040u - static_cast<std::uint32_t>(y) * 0x10000u;
    });
    auto build = [&](int state) {
        auto root = canvasRoot();
        box(*root, "Back", {0, 0, 1080, 1920})->addComponent<Picture>().setSprite(gradient);
        View* c = box(*root, "Card", {state ? 420.f : 300.f, 700, 200, 280});
        c->addComponent<Picture>().setSprite(card);
        View* t = box(*root, "Turned", {600, 1200, 300, 120});
        t->setRotation(state ? 17.f : 10.f);
        plain(*t, state ? Color::rgba8(40, 200, 90) : Color::rgba8(200, 40, 90));
        View* l = box(*root, "Text", {100, 300, 600, 120});
        l->addComponent<Label>(state ? "<b>SECOND</b>" : "<b>FIRST</b>");
        plain(*box(*root, "Over", {350, 800, 300, 100}), Color::rgba8(255, 255, 255, 128));
        root->forceLayout();
        return root;
    };
    auto before = build(0), after = build(1);
    std::vector<DrawRecord> a, b;
    collectDrawRecords({before.get()}, a);
    collectDrawRecords({after.get()}, b);
    auto area = changedArea(a, b, Rect{0, 0, 1080, 1920});
    ASSERT_TRUE(area.has_value());
    EXPECT_GT(area->y, 0.f); // what lies above and below the changes is kept
    EXPECT_LT(area->y + area->height, 1900.f);

    canvas.render(*before);
    canvas.renderer().beginFrame(*area);
    canvas.renderer().draw(*after);
    OffscreenCanvas whole{1080, 1920};
    whole.render(*after);
    keep(canvas, "partial");
    keep(whole, "whole");
    int differing = 0;
    for (int y = 0; y < 1920; y += 2)
        for (int x = 0; x < 1080; x += 2)
            if (!near(canvas.pixel(x, y), rgb(whole.pixel(x, y)), 8)) ++differing;
    EXPECT_EQ(differing, 0);
    // Nothing changed: no area at all.
    EXPECT_FALSE(changedArea(b, b, Rect{0, 0, 1080, 1920}).has_value());
}
