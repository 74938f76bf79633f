// Screenshot sharing: the composed square picture, and the sharing task with
// a captured frame and without one.
#include "ShellFixture.h"

#include "platform/core/Log.h"
#include "platform/sdl/ScreenCapture.h"
#include "shell/screenShotShare.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Fills every pixel with one colour, so a single channel is enough to tell the screenshot from the
// background in the composed picture.
RgbaPicture solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                  std::uint8_t a = 255) {
    RgbaPicture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes per pixel, in the order red, green, blue, alpha.
            auto* px = p.at(x, y);
            px[0] = r, px[1] = g, px[2] = b, px[3] = a;
        }
    return p;
}

TEST(ScreenShotShare, TallScreenshotIsScaledAndShiftedOntoASquare) {
    const Color bg = Color::rgba8(0, 0, 255);
    // A red screenshot on blue: channel 0 shows the screenshot and channel 2 the background.
    RgbaPicture out = composeSharePicture(solid(1242, 2688, 255, 0, 0), bg);
    ASSERT_EQ(out.width, 1080);
    ASSERT_EQ(out.height, 1080);
    // 1080 / 2688 * 1242 = 499.02: columns 270 .. 768 hold the screenshot.
    for (int y : {0, 540, 1079}) {
        // The columns on both sides of each edge are checked, 269 and 270 on the left, 768 and 769
        // on the right, so a shift or width that is off by one fails. The rows 0, 540 and 1079
        // show that the screenshot fills the full height.
        EXPECT_EQ(out.at(269, y)[2], 255) << y;
        EXPECT_EQ(out.at(270, y)[0], 255) << y;
        EXPECT_EQ(out.at(270, y)[2], 0) << y;
        EXPECT_EQ(out.at(768, y)[0], 255) << y;
        EXPECT_EQ(out.at(769, y)[0], 0) << y;
        EXPECT_EQ(out.at(769, y)[2], 255) << y;
    }
}

// With a height of 400, below the 1080 of the tall case, nothing is enlarged: the square takes the
// screenshot's height as its side.
TEST(ScreenShotShare, ShortScreenshotKeepsItsSizeAndBlendsByOpacity) {
    const Color bg = Color::rgba8(0, 0, 200);
    RgbaPicture shot = solid(300, 400, 200, 0, 0, 128);
    shot.at(0, 0)[3] = 0;   // fully transparent: background shows
    shot.at(1, 0)[3] = 255; // opaque: screenshot colour
    RgbaPicture out = composeSharePicture(shot, bg);
    ASSERT_EQ(out.width, 400);
    ASSERT_EQ(out.height, 400);
    // A quarter of the side, as in the tall case, where 1080 / 4 = 270. The screenshot is not
    // centred: its 300 columns run from 100 to the right edge at 399.
    const int shift = 100;
    EXPECT_EQ(out.at(shift, 0)[0], 0);
    EXPECT_EQ(out.at(shift, 0)[2], 200);
    EXPECT_EQ(out.at(shift + 1, 0)[0], 200);
    EXPECT_EQ(out.at(shift + 1, 0)[2], 0);
    const auto* half = out.at(shift + 5, 5);
    // Opacity 128 of 255 is about one half: 200 * 128 / 255 = 100.4 for red and 200 * 127 / 255 =
    // 99.6 for blue. The tolerance of 1 leaves the rounding open.
    EXPECT_NEAR(half[0], 100, 1);
    EXPECT_NEAR(half[2], 100, 1);
    // The result is opaque even where the screenshot was not.
    EXPECT_EQ(half[3], 255);
    // An empty screenshot gives an empty picture and not a bare background.
    EXPECT_EQ(composeSharePicture(RgbaPicture{}).width, 0);
}

// Hands out the same picture at each call and counts the calls, so a test can tell when the frame
// was taken as well as what was made of it.
class FixedCapture : public ScreenCapture {
public:
    explicit FixedCapture(RgbaPicture p) : picture(std::move(p)) {}
    RgbaPicture capture() override {
        ++calls;
        return picture;
    }
    RgbaPicture picture;
    int calls = 0;
};

TEST(ScreenShotShare, SharesTheComposedFrameUnderItsName) {
    struct Case {
        RgbaPicture shot;
        std::size_t shares;
    };
    // The second case, an empty picture, stands for a capture that failed: nothing is shared and
    // an error is logged.
    Case cases[] = {{solid(1242, 2688, 10, 20, 30), 1}, {RgbaPicture{}, 0}};
    for (auto& c : cases) {
        ShellFixture f;
        // The test keeps its own pointer to the sheet and to the capture, to read what they
        // recorded after they are installed.
        auto sheet = std::make_shared<RecordingShareSheet>();
        ShareSheet::install(sheet);
        auto capture = std::make_shared<FixedCapture>(c.shot);
        ScreenCapture::install(capture);
        f.scene("Share", R"(<scene><view path="Share" controller="screenShotShare"/></scene>)");
        // Cleared after loading the scene, so the error found below was logged by the sharing
        // itself.
        log::clearJournal();
        f.root().get<screenShotShare>("Share").OneStepSharing();
        EXPECT_EQ(capture->calls, 0); // waits for the frame to be drawn
        f.driver->advance(0.1);
        EXPECT_EQ(capture->calls, 1);
        // An assertion, because shared()[0] is read next.
        ASSERT_EQ(sheet->shared().size(), c.shares);
        if (c.shares) {
            EXPECT_EQ(sheet->shared()[0].name, "TavrinScreenshot");
            EXPECT_EQ(sheet->shared()[0].picture.width, 1080);
        } else {
            EXPECT_TRUE(log::journalContains("ERROR:ScreenshotFailed"));
        }
        // Both are installed for the whole process and not for one fixture, so they are replaced
        // before the next case or test can meet them.
        ScreenCapture::install(nullptr);
        ShareSheet::install(std::make_shared<RecordingShareSheet>());
    }
}

} // namespace
} // namespace tavrin::test
