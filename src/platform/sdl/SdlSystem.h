// Start-up and shut-down of the SDL libraries the desktop backend uses. The
// core, SDL_image and SDL_ttf start once and stay up; video and audio are
// reference counted so the window, the offscreen renderer, the text
// measurer and tests can each hold what they need without knowing who else
// holds it. Video is optional: offscreen rendering, fonts and picture
// decoding work without it (the screenshot mode and tests on a machine
// without a display).
#pragma once

namespace tavrin::sdl {

class SdlSystem {
public:
    struct Parts {
        bool video = false;
        bool audio = false;
    };
    // Initialises the core library, SDL_image (PNG, JPEG), SDL_ttf and the
    // requested subsystems. A subsystem that fails to start is logged and
    // reported by videoReady()/audioReady(); fonts and pictures keep working.
    explicit SdlSystem(Parts parts);
    SdlSystem();
    ~SdlSystem();
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    bool videoReady() const { return video_; }
    bool audioReady() const { return audio_; }
    // True when SDL_ttf started (text can be drawn and measured).
    bool fontsReady() const { return fonts_; }

private:
    bool video_ = false;
    bool audio_ = false;
    bool fonts_ = false;
};

} // namespace tavrin::sdl
