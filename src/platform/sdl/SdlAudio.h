// The desktop audio: SDL2_mixer effects and music (WAV and OGG). The output
// device follows SDL_AUDIODRIVER; when no device opens (a machine without
// sound), the game goes on silently and says so once in the log. Loaded
// sounds are kept by key for the life of the object.
#pragma once

#include "platform/sdl/Audio.h"
#include "platform/sdl/SdlSystem.h"

#include <map>
#include <memory>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace tavrin::sdl {

class SdlAudio : public Audio {
public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    int playEffect(std::string_view key, float volume = 1.f, int voice = -1) override;
    void stopVoice(int voice) override;
    bool voicePlaying(int voice) const override;
    void playMusic(std::string_view key, bool loop = true, float volume = 1.f) override;
    void stopMusic() override;
    std::string musicPlaying() const override;
    bool audible() const override { return open_; }

private:
    Mix_Chunk* chunk(std::string_view key);
    Mix_Music* track(std::string_view key);

    std::unique_ptr<SdlSystem> system_;
    bool open_ = false;
    std::map<std::string, Mix_Chunk*, std::less<>> chunks_;
    std::map<std::string, Mix_Music*, std::less<>> tracks_;
    std::string musicKey_;
};

} // namespace tavrin::sdl
