// What makes the texture and text caches make something new, and what they
// keep: keys by drawn size, re-rasterising only on real changes, and trimming
// over budget without dropping what the frame uses.
#include "SdlFixtures.h"

#include "platform/sdl/Fonts.h"
#include "platform/sdl/OffscreenCanvas.h"
#include "platform/sdl/SdlTextMeasurer.h"
#include "platform/view/Picture.h"
#include "platform/view/View.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace tavrin;
using namespace tavrin::sdl;

namespace {

class CacheTest : public ::testing::Test {
protected:
    tavrin::testing::TempAssets assets{"cache"};
    OffscreenCanvas canvas{1080, 1920};
    PictureRef card = assets.picture("Cards/test", 400, 560, [](int x, int y) {
        return 0xFF000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) | static_cast<std::uint32_t>(y & 0xFF);
    });
};

} // namespace

TEST_F(CacheTest, TextureKeysFollowTheDrawnSize) {
    ASSERT_TRUE(card);
    TextureCache prescaled(canvas.renderer().sdl(), true);
    TextureCache gpu(canvas.renderer().sdl(), false);
    struct Case {
        TextureCache* cache;
        int w, h;
        int keyW, keyH;
    };
    const Case cases[] = {
        {&prescaled, 200, 280, 200, 280},
        {&prescaled, 400, 560, 400, 560},
        {&prescaled, 0, -5, 1, 1},
        // The GPU scales itself, down to half the picture's size.
        {&gpu, 300, 420, 400, 560},
        {&gpu, 800, 1120, 400, 560},
        {&gpu, 150, 210, 150, 210},
    };
    for (const auto& c : cases) {
        TextureKey k = c.cache->keyFor(*card, c.w, c.h);
        EXPECT_EQ(k.picture, card->id());
        EXPECT_EQ(k.width, c.keyW) << c.w << "x" << c.h << (c.cache == &gpu ? " gpu" : " sw");
        EXPECT_EQ(k.height, c.keyH) << c.w << "x" << c.h << (c.cache == &gpu ? " gpu" : " sw");
    }
    // One texture per key; the pre-scaled one has the drawn size.
    CachedTexture a = prescaled.get(*card, 200, 280);
    CachedTexture b = prescaled.get(*card, 200, 280);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.width, 200);
    EXPECT_TRUE(a.opaque);
    prescaled.get(*card, 100, 140);
    EXPECT_EQ(prescaled.created(), 2u);
}

TEST_F(CacheTest, AScaleTweenReusesTexturesUntilTheSizeHolds) {
    TextureCache cache(canvas.renderer().sdl(), true);
    int owner = 0; // stands for the drawing component
    cache.beginFrame();
    CachedTexture still = cache.get(*card, 200, 280, &owner);
    EXPECT_EQ(cache.created(), 1u);
    // Frames of a tween: the size changes every frame, nothing is made.
    for (int w : {190, 180, 170}) {
        cache.beginFrame();
        CachedTexture t = cache.get(*card, w, w * 7 / 5, &owner);
        EXPECT_EQ(t.texture, still.texture) << w;
    }
    EXPECT_EQ(cache.created(), 1u);
    // The size holds: the exact texture is made once.
    cache.beginFrame();
    CachedTexture settled = cache.get(*card, 170, 238, &owner);
    EXPECT_EQ(cache.created(), 2u);
    EXPECT_EQ(settled.width, 170);
    // Another view drawing the picture at its own steady size is not taken
    // for a tween.
    int other = 0;
    cache.beginFrame();
    cache.get(*card, 170, 238, &owner);
    EXPECT_EQ(cache.get(*card, 100, 140, &other).width, 100);
}

TEST_F(CacheTest, TrimKeepsWhatTheFrameUses) {
    TextureCache cache(canvas.renderer().sdl(), true);
    cache.setBudget(200u * 280u * 4u); // room for one 200 x 280 texture
    cache.beginFrame();
    cache.get(*card, 200, 280);
    cache.get(*card, 100, 140); // over budget, but both are in use
    cache.trim();
    EXPECT_EQ(cache.size(), 2u);
    cache.beginFrame();
    cache.get(*card, 100, 140);
    cache.beginFrame(); // the 200 x 280 one was last used two frames ago
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_LE(cache.bytes(), cache.budget());
    // A picture that cannot be decoded gives no texture and no entry.
    std::filesystem::create_directories(assets.dir() / "Cards");
    {
        std::ofstream bad(assets.dir() / "Cards/broken.png", std::ios::binary);
        const unsigned char header[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0, 0, 0, 4, 0, 0, 0, 4, 8, 6, 0, 0, 0};
        bad.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    PictureRef broken = assets::picture("Cards/broken");
    ASSERT_TRUE(broken); // the header reads fine
    EXPECT_EQ(cache.get(*broken, 10, 10).texture, nullptr);
    EXPECT_EQ(cache.size(), 1u);
}

TEST_F(CacheTest, TextIsRasterisedAgainOnlyWhenItChanges) {
    TextCache& texts = canvas.renderer().texts();
    TextRequest base;
    base.markup = "1,250 <sprite=0>";
    base.style.fontSize = 40;
    base.rasterScale = 1.f;
    CachedText first = texts.get(base);
    ASSERT_NE(first.texture, nullptr);
    std::uint64_t n = texts.rasterized();

    // Opacity is applied when drawing: a fade draws the same raster.
    TextRequest faded = base;
    faded.style.color.a = 0.3f;
    EXPECT_EQ(texts.get(faded).texture, first.texture);
    EXPECT_EQ(texts.rasterized(), n);

    struct Change {
        const char* what;
        void (*apply)(TextRequest&);
    };
    const Change changes[] = {
        {"text", [](TextRequest& r) { r.markup = "1,300 <sprite=0>"; }},
        {"size", [](TextRequest& r) { r.style.fontSize = 44; }},
        {"bold", [](TextRequest& r) { r.style.bold = true; }},
        {"colour", [](TextRequest& r) { r.style.color = Color{1.f, 0.86f, 0.34f, 1.f}; }},
        {"wrap width", [](TextRequest& r) { r.style.wrapWidth = 100; }},
        {"alignment", [](TextRequest& r) { r.style.horizontal = 2; }},
        {"scale", [](TextRequest& r) { r.rasterScale = 0.5f; }},
    };
    for (const auto& c : changes) {
        TextRequest changed = base;
        c.apply(changed);
        std::uint64_t before = texts.rasterized();
        texts.get(changed);
        EXPECT_EQ(texts.rasterized(), before + 1) << c.what;
        texts.get(changed);
        EXPECT_EQ(texts.rasterized(), before + 1) << c.what << " (second time)";
    }
    // The first text is still cached.
    EXPECT_EQ(texts.get(base).texture, first.texture);
}

TEST_F(CacheTest, MeasuredSizesAreTheDrawnSizes) {
    // Layouts size labels by the measurer; the raster must agree or fitted
    // texts get cut or drift.
    SdlTextMeasurer measurer;
    struct Case {
        const char* markup;
        float size;
        bool bold;
        float wrap;
    };
    const Case cases[] = {
        {"BUY PACK", 44, true, 0},
        {"Saved pack 3  <color=#FFDB57><b>12,500</b></color> <sprite=0>", 36, false, 0},
        {"Open packs, collect players and build the best squad of the season", 36, false, 420},
        {"<size=64>87</size>\nST", 40, true, 0},
    };
    for (const auto& c : cases) {
        TextRequest r;
        r.markup = c.markup;
        r.style.family = labelFamily(c.bold);
        r.style.fontSize = c.size;
        r.style.bold = c.bold;
        r.style.wrapWidth = c.wrap;
        r.rasterScale = 1.f;
        Vec2 drawn = canvas.renderer().texts().get(r).size;
        Vec2 measured = measurer.measure(c.markup, c.size, c.bold, c.wrap);
        EXPECT_NEAR(drawn.x, measured.x, 1.f) << c.markup;
        EXPECT_NEAR(drawn.y, measured.y, 1.f) << c.markup;
    }
}

// Memory stays bounded: texts by their byte budget (least recently drawn out
// first, never one of this frame), a picture's textures and pixels go with
// the picture, and a new scene's first frame lets the left scene's go.
TEST_F(CacheTest, CachesStayWithinTheirBoundsAndLetGoOfLeftPictures) {
    TextCache& texts = canvas.renderer().texts();
    TextRequest r;
    r.style.fontSize = 60;
    r.rasterScale = 1.f;
    r.markup = "kept";
    texts.beginFrame();
    CachedText kept = texts.get(r);
    std::size_t one = texts.bytes();
    ASSERT_GT(one, 0u);
    texts.setBudget(one * 6);
    for (int i = 0; i < 40; ++i) {
        texts.beginFrame();
        r.markup = "kept";
        texts.get(r); // drawn every frame: never the one to go
        r.markup = "text " + std::to_string(i);
        texts.get(r);
        EXPECT_LE(texts.bytes(), one * 8) << i;
    }
    r.markup = "kept";
    std::uint64_t n = texts.rasterized();
    EXPECT_EQ(texts.get(r).texture, kept.texture);
    EXPECT_EQ(texts.rasterized(), n);
    r.markup = "text 0"; // long out
    texts.get(r);
    EXPECT_EQ(texts.rasterized(), n + 1);

    // A downloaded face: drawn, it keeps only its drawn-size texture, and
    // its texture goes when the last card showing it does.
    TextureCache& textures = canvas.renderer().textures();
    std::vector<std::uint8_t> png;
    {
        RgbaPicture pic(180, 180);
        for (int i = 0; i < 180 * 180; ++i) pic.pixels[static_cast<std::size_t>(i) * 4 + 3] = 255;
        auto file = assets.dir() / "face.png";
        writePng(pic, file);
        std::ifstream in(file, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    PictureRef face = assets::pictureFromBytes("Faces/1", png);
    ASSERT_TRUE(face);
    std::size_t texturesBefore = textures.size();
    std::size_t decodedBefore = decodedPictureBytes();
    textures.beginFrame();
    ASSERT_NE(textures.get(*face, 90, 90).texture, nullptr);
    EXPECT_EQ(textures.size(), texturesBefore + 1);
    EXPECT_EQ(decodedPictureBytes(), decodedBefore);
    face.reset();
    EXPECT_EQ(textures.size(), texturesBefore);

    // Scene change: after the first frame of the new scene only what it drew stays.
    textures.beginFrame();
    textures.get(*card, 200, 280);
    textures.beginFrame();
    textures.get(*card, 100, 140);
    canvas.renderer().releaseUndrawn();
    EXPECT_EQ(textures.size(), 1u);

    // Before a new scene draws, the textures of pictures none of its views
    // shows (drawn or not yet) are gone: the two scenes are never held at once.
    PictureRef left = assets.picture("UI/left", 64, 64, [](int, int) { return 0xFF00FF00u; });
    PictureRef later = assets.picture("UI/later", 32, 32, [](int, int) { return 0xFF0000FFu; });
    textures.beginFrame();
    textures.get(*left, 64, 64);
    textures.get(*later, 32, 32);
    ASSERT_EQ(textures.size(), 3u);
    auto root = tavrin::testing::canvasRoot();
    tavrin::testing::box(*root, "card", {0, 0, 100, 140})->addComponent<Picture>(card);
    View* hidden = tavrin::testing::box(*root, "later", {0, 0, 32, 32});
    hidden->addComponent<Picture>(later);
    hidden->setActive(false);
    canvas.renderer().releaseOtherPictures({root.get()});
    EXPECT_EQ(textures.size(), 2u);
    const std::size_t made = textures.created();
    textures.get(*card, 100, 140);
    textures.get(*later, 32, 32);
    EXPECT_EQ(textures.created(), made) << "the new scene's own textures were kept";
    textures.get(*left, 64, 64);
    EXPECT_EQ(textures.created(), made + 1) << "the left scene's texture was dropped";
}

// A panel's backdrop fading in over the whole canvas: one texture per step
// of its alpha, each a strip of the canvas's width, not a whole screen.
TEST_F(CacheTest, AFadingBackdropHoldsStripsNotScreens) {
    auto root = tavrin::testing::canvasRoot();
    View* backdrop = tavrin::testing::box(*root, "backdrop", {0, 0, 1080, 1920});
    Picture& p = backdrop->addComponent<Picture>();
    TextureCache& textures = canvas.renderer().textures();
    textures.clear();
    for (int step = 1; step <= 12; ++step) {
        p.setColor(Color{0.f, 0.f, 0.f, 0.8f * static_cast<float>(step) / 12.f});
        canvas.render(*root);
    }
    EXPECT_EQ(textures.size(), 12u);
    EXPECT_LE(textures.bytes(), 12u * 1080u * 64u * 4u);
}

// A small picture of one colour stretched over the canvas (the white square
// under backdrops) draws as its tinted colour, opaque or translucent, and
// holds no texture of the canvas's size.
TEST_F(CacheTest, AOneColourPictureStretchedOverTheCanvasIsAPlainRectangle) {
    PictureRef white = assets.picture("UI/square", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
    PictureRef dotted = assets.picture("UI/dotted", 8, 8, [](int x, int) { return x == 3 ? 0xFF000000u : 0xFFFFFFFFu; });
    const struct {
        PictureRef picture;
        Color tint;
        bool small;
    } cases[] = {
        {white, Color::rgba8(0x20, 0x40, 0x80), true},
        {white, Color::rgba8(0, 0, 0, 0x99), true},
        {dotted, Color::rgba8(0x20, 0x40, 0x80), false},
    };
    for (const auto& c : cases) {
        auto plainRoot = tavrin::testing::canvasRoot();
        tavrin::testing::box(*plainRoot, "plain", {0, 0, 1080, 1920})->addComponent<Picture>().setColor(c.tint);
        canvas.render(*plainRoot);
        const std::uint32_t want = canvas.pixelAtCanvas({540, 960});
        auto root = tavrin::testing::canvasRoot();
        Picture& p = tavrin::testing::box(*root, "stretched", {0, 0, 1080, 1920})->addComponent<Picture>(c.picture);
        p.setColor(c.tint);
        canvas.renderer().textures().clear();
        canvas.render(*root);
        EXPECT_EQ(canvas.renderer().textures().bytes() < 1080u * 1920u * 4u, c.small) << c.picture->key();
        if (c.small) {
            EXPECT_EQ(canvas.pixelAtCanvas({540, 960}), want) << c.picture->key();
        }
    }
}

// Texts rasterised at many sizes (a scale tween) keep only a few fonts open,
// and a size closed on the way measures the same when it is opened again.
TEST_F(CacheTest, OnlyAFewFontSizesStayOpen) {
    TTF_Font* first = font(FontFamily::Body, false, 40);
    if (!first) GTEST_SKIP() << "no font installed";
    int w0 = 0, h0 = 0;
    ASSERT_EQ(TTF_SizeUTF8(first, "Tavrin FC", &w0, &h0), 0);
    for (int size = 10; size < 60; ++size) {
        ASSERT_NE(font(FontFamily::Body, size % 2 == 0, size), nullptr) << size;
        EXPECT_LE(openFontCount(), 16u);
    }
    TTF_Font* again = font(FontFamily::Body, false, 40);
    int w1 = 0, h1 = 0;
    ASSERT_EQ(TTF_SizeUTF8(again, "Tavrin FC", &w1, &h1), 0);
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(h1, h0);
}
