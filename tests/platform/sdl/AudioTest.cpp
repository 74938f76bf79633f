// Audio: the silent form's record, sources replaying and music not doubling,
// and the SDL2_mixer form with the dummy, disk and a missing driver.
#include "SdlFixtures.h"

#include "platform/core/Log.h"
#include "platform/sdl/Audio.h"
#include "platform/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

using namespace tavrin;

namespace {

// A mono 16-bit WAV of a loud square wave.
void writeWav(const std::filesystem::path& file, double seconds) {
    const int rate = 44100;
    // The fixture's 0.5 s gives 22050 samples, which is 44100 bytes of sound data.
    const int n = static_cast<int>(rate * seconds);
    std::ofstream out(file, std::ios::binary);
    // Both helpers write the number's bytes as they lie in memory, which matches WAV's
    // little-endian fields on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 more header bytes plus the samples, so
    // 44136 for 0.5 s.
    u32(36 + n * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(n * 2);
    for (int i = 0; i < n; ++i) {
        // The sign flips every 50 samples, so a period is 100 samples, or 441 Hz. At 20000 the
        // level stays well above the 5000 that the disk test counts as loud.
        std::int16_t s = (i / 50) % 2 ? 20000 : -20000;
        out.write(reinterpret_cast<const char*>(&s), 2);
    }
}

// Sets an environment variable for one scope and puts the old value back at its end. A variable
// that was unset or empty before is removed. Only the name's pointer is kept, so the name must
// outlive the object, as a literal does.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_.empty()) unsetenv(name_);
        else setenv(name_, old_.c_str(), 1);
    }

private:
    const char* name_;
    std::string old_;
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(assets.dir() / "Sounds");
        writeWav(assets.dir() / "Sounds/beep.wav", 0.5);
        log::clearJournal();
    }
    // The installed audio is global, so it is taken out here to keep one test's object from
    // reaching the next.
    void TearDown() override { Audio::install(nullptr); }
    tavrin::testing::TempAssets assets{"audio"};
};

} // namespace

TEST_F(AudioTest, SourcesReplayAndMusicDoesNotDouble) {
    auto silent = std::make_shared<SilentAudio>();
    Audio::install(silent);
    std::vector<std::string> heard;
    silent->addListener([&](const std::string& s) { heard.push_back(s); });

    auto root = View::create("SoundPlayer");
    auto& button = root->addComponent<AudioSource>();
    button.sound = "Sounds/beep";
    auto& music = root->addComponent<AudioSource>();
    music.sound = "Sounds/music";
    music.music = true;
    music.loop = true;

    button.play();
    button.play();
    music.play();
    music.play(); // a second sound player's start-up: the track goes on
    EXPECT_TRUE(music.isPlaying());
    music.stop();
    EXPECT_FALSE(music.isPlaying());
    // Four entries for five calls: each effect play is recorded, while the second music play adds
    // nothing.
    const std::vector<std::string> expect{"effect Sounds/beep", "effect Sounds/beep", "music Sounds/music", "music stop"};
    EXPECT_EQ(silent->played(), expect);
    EXPECT_EQ(heard, expect);
}

TEST_F(AudioTest, MixerPlaysWithADeviceAndIsSilentWithout) {
    {
        // Declared before the audio object, so the driver is chosen when the device opens and
        // restored only after the audio is destroyed.
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        sdl::SdlAudio audio;
        ASSERT_TRUE(audio.audible());
        int voice = audio.playEffect("Sounds/beep");
        EXPECT_GE(voice, 0);
        EXPECT_TRUE(audio.voicePlaying(voice));
        // Replaying on the source's voice restarts there.
        EXPECT_EQ(audio.playEffect("Sounds/beep", 1.f, voice), voice);
        EXPECT_EQ(audio.playEffect("Sounds/none"), -1);
        EXPECT_TRUE(log::journalContains("sound cannot be loaded: Sounds/none"));
    }
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        log::clearJournal();
        sdl::SdlAudio audio;
        EXPECT_FALSE(audio.audible());
        std::vector<std::string> heard;
        audio.addListener([&](const std::string& s) { heard.push_back(s); });
        EXPECT_EQ(audio.playEffect("Sounds/beep"), -1);
        audio.playMusic("Sounds/beep");
        EXPECT_EQ(heard.size(), 2u); // still reported, so the journal sees it
        int told = 0;
        // Each matching journal line adds 1. Two sounds were asked for, yet the missing device may
        // be told only once.
        for (const auto& l : log::journal()) told += l.find("no sound device") != std::string::npos;
        EXPECT_EQ(told, 1);
    }
}

TEST_F(AudioTest, DiskDriverReceivesTheSamples) {
    auto file = assets.dir() / "out.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    // setenv copies the value, so the temporary string may end with this statement.
    ScopedEnv target("SDL_DISKAUDIOFILE", file.string().c_str());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
    {
        sdl::SdlAudio audio;
        ASSERT_TRUE(audio.audible());
        ASSERT_GE(audio.playEffect("Sounds/beep"), 0);
        // With no delay the mixer thread writes as fast as it can, silence
        // too: what it wrote before the effect started says nothing. Wait for
        // a few buffers written since (a busy machine can take a while).
        std::error_code ec;
        const auto playedAt = std::filesystem::file_size(file, ec);
        ASSERT_FALSE(ec) << ec.message();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // If the size cannot be read, file_size returns the largest value and the wait ends.
        // Reaching the deadline is no failure by itself; the loud count below decides.
        while (std::filesystem::file_size(file, ec) < playedAt + 64 * 1024 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read only after the block above has destroyed the audio object, so nothing is still writing.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    std::size_t loud = 0;
    // The i + 1 bound skips an odd last byte.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::int16_t s;
        std::memcpy(&s, &bytes[i], 2);
        loud += std::abs(s) > 5000;
    }
    EXPECT_GT(loud, 1000u);
}
