// Picture keys and header sizes, run-time pictures, gradients.
#include "platform/core/Paths.h"
#include "platform/view/Assets.h"
#include "platform/view/Color.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace tavrin;

namespace {

// Gives just the start of a PNG, up to the end of the IHDR fields, with no checksum or pixels.
// That is enough for code that takes the size from the header, but nothing could decode it.
std::vector<std::uint8_t> pngHeader(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Width, then height, highest byte first: 400 is 0x190 and is written as 00 00 01 90.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(v >> s));
    d.insert(d.end(), {8, 6, 0, 0, 0});
    return d;
}

} // namespace

TEST(Assets, KeysNamesAndFiles) {
    // The process id keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("tavrin-assets-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Cards");
    auto bytes = pngHeader(400, 560);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything reads it.
    std::ofstream(dir / "Cards/grFull.png", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                    static_cast<std::streamsize>(bytes.size()));
    std::ofstream(dir / "Cards/broken.png") << "not a png";
    paths::setPackaged(dir);
    // Drops what earlier tests loaded, so that lookups go to the new folder.
    assets::clearCache();

    EXPECT_TRUE(assets::pictureExists("Cards/grFull"));
    EXPECT_FALSE(assets::pictureExists("Cards/none"));
    PictureRef p = assets::picture("Cards/grFull");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name(), "grFull");
    EXPECT_EQ(p->nativeSize(), Vec2(400, 560));
    EXPECT_EQ(assets::picture("Cards/grFull"), p); // cached
    // The file exists, but its header cannot be read, so the result is null.
    EXPECT_EQ(assets::picture("Cards/broken"), nullptr);

    // Keys are judged by their text, not by where they lead: "Cards/../Cards/grFull" would reach
    // the real file and is still refused.
    for (const char* bad : {"", "/etc/passwd", "../Cards/grFull", "Cards/../Cards/grFull", "Cards//grFull",
                            "Cards\\grFull", "./Cards/grFull"})
        EXPECT_FALSE(assets::fileOfKey(bad, ".png")) << bad;

    // The halves of a pack: regions clipped to the source.
    PictureRef top = assets::pictureRegion(p, {0, 0, 400, 280}, "Packs/top");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->nativeSize(), Vec2(400, 280));
    EXPECT_EQ(top->name(), "top");
    PictureRef clipped = assets::pictureRegion(p, {300, 500, 400, 400}, "x");
    ASSERT_TRUE(clipped);
    // 400 - 300 = 100 wide and 560 - 500 = 60 high are left of the source.
    EXPECT_EQ(clipped->nativeSize(), Vec2(100, 60));
    // Starts at x 500, beyond the width of 400, so nothing remains after clipping.
    EXPECT_EQ(assets::pictureRegion(p, {500, 0, 10, 10}, "x"), nullptr);
    std::filesystem::remove_all(dir);
    // Later tests must not be handed pictures whose files have just been deleted.
    assets::clearCache();
}

TEST(Assets, PicturesFromBytes) {
    auto face = assets::pictureFromBytes("Faces/123", pngHeader(120, 130));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->nativeSize(), Vec2(120, 130));
    EXPECT_EQ(face->name(), "123");
    // A minimal JPEG: SOI, an APP0 segment, then SOF0 with 48 x 64.
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B,
                                      0x08, 0x00, 0x40, 0x00, 0x30, 0x01, 0x01, 0x11, 0x00};
    auto j = assets::pictureFromBytes("Faces/j", jpeg);
    ASSERT_TRUE(j);
    // The JPEG header stores the height first (0x0040 = 64), then the width (0x0030 = 48); mixing
    // them up would give 64 x 48.
    EXPECT_EQ(j->nativeSize(), Vec2(48, 64));
    EXPECT_EQ(assets::pictureFromBytes("Faces/x", {'<', 'h', 't', 'm', 'l', '>'}), nullptr);
    EXPECT_EQ(assets::pictureFromBytes("Faces/x", {}), nullptr);
    auto truncated = pngHeader(1, 1);
    // Twenty bytes end right after the width, so the height is missing.
    truncated.resize(20);
    EXPECT_EQ(assets::pictureFromBytes("Faces/x", truncated), nullptr);
}

TEST(Gradient, Evaluate) {
    // The stops are out of order on purpose: evaluation must not depend on the order they are
    // given in.
    Gradient g{{1.f, Color{0, 0, 1, 1}}, {0.f, Color{1, 0, 0, 1}}, {0.5f, Color{0, 1, 0, 1}}};
    struct Case {
        float t;
        Color expected;
    };
    // 0.25 lies halfway between red at 0 and green at 0.5, which gives half of each. Positions
    // outside 0 to 1 take the nearest end colour.
    const Case cases[] = {
        {-1.f, {1, 0, 0, 1}}, {0.f, {1, 0, 0, 1}},   {0.25f, {0.5f, 0.5f, 0, 1}},
        {0.5f, {0, 1, 0, 1}}, {0.75f, {0, 0.5f, 0.5f, 1}}, {2.f, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        Color got = g.evaluate(c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-5) << c.t;
        EXPECT_NEAR(got.g, c.expected.g, 1e-5) << c.t;
        EXPECT_NEAR(got.b, c.expected.b, 1e-5) << c.t;
    }
    // Without stops there is nothing to blend, and the result is white.
    EXPECT_EQ(Gradient{}.evaluate(0.3f), colors::white);
}
