// SDL2_mixer playback; see SdlAudio.h.
#include "platform/sdl/SdlAudio.h"

#include "platform/core/Log.h"
#include "platform/view/Assets.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace tavrin::sdl {

namespace {

// Plays effects on a fixed set of mixer channels and music on the mixer's single music stream,
// loading a file on first use and keeping it by key. The constructor opens the device once and
// records the outcome in open_. Without a device, effects return -1, while music requests still
// keep their key so that musicPlaying() can answer.
constexpr int kVoices = 32;

// The sound file of a key: .wav first, then .ogg.
std::optional<std::filesystem::path> soundFile(std::string_view key) {
    for (const char* ext : {".wav", ".ogg"}) {
        auto file = assets::fileOfKey(key, ext);
        // The error_code overload does not throw, so an unreadable path counts as absent and the
        // next extension is tried.
        std::error_code ec;
        if (file && std::filesystem::is_regular_file(*file, ec)) return file;
    }
    return std::nullopt;
}

// Adding 0.5 rounds to the nearest step: 0.7 of 128 is 89.6, which gives 90.
int mixVolume(float v) { return static_cast<int>(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME + 0.5f); }

} // namespace

SdlAudio::SdlAudio() {
    system_ = std::make_unique<SdlSystem>(SdlSystem::Parts{false, true});
    std::string reason;
    if (!system_->audioReady()) {
        reason = SDL_GetError();
    } else {
        int formats = MIX_INIT_OGG;
        if ((Mix_Init(formats) & formats) != formats) log::warning(std::string("audio: no OGG support: ") + Mix_GetError());
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) {
            open_ = true;
            Mix_AllocateChannels(kVoices);
        } else {
            reason = Mix_GetError();
        }
    }
    if (!open_) log::line("audio: no sound device (" + reason + "); the game goes on silently");
}

SdlAudio::~SdlAudio() {
    if (open_) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    // Sounds must be freed before the mixer closes; null entries are keys that failed to load.
    for (auto& [k, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    for (auto& [k, m] : tracks_)
        if (m) Mix_FreeMusic(m);
    if (open_) Mix_CloseAudio();
}

Mix_Chunk* SdlAudio::chunk(std::string_view key) {
    if (auto it = chunks_.find(key); it != chunks_.end()) return it->second;
    Mix_Chunk* c = nullptr;
    if (auto file = soundFile(key)) c = Mix_LoadWAV(file->string().c_str());
    if (!c) log::error("sound cannot be loaded: " + std::string(key));
    // A failed load is stored as null too, so a missing file is searched for and logged only once.
    chunks_.emplace(std::string(key), c);
    return c;
}

Mix_Music* SdlAudio::track(std::string_view key) {
    if (auto it = tracks_.find(key); it != tracks_.end()) return it->second;
    Mix_Music* m = nullptr;
    if (auto file = soundFile(key)) m = Mix_LoadMUS(file->string().c_str());
    if (!m) log::error("music cannot be loaded: " + std::string(key));
    tracks_.emplace(std::string(key), m);
    return m;
}

int SdlAudio::playEffect(std::string_view key, float volume, int voice) {
    notify("effect " + std::string(key));
    if (!open_) return -1;
    Mix_Chunk* c = chunk(key);
    if (!c) return -1;
    // Any voice outside 0..31 becomes -1, which lets the mixer pick a free channel; with none
    // free, the call returns -1.
    int channel = voice >= 0 && voice < kVoices ? voice : -1;
    channel = Mix_PlayChannel(channel, c, 0);
    if (channel < 0) return -1;
    // The channel number is known only after playback starts, and a channel keeps the volume of
    // its previous sound until set.
    Mix_Volume(channel, mixVolume(volume));
    return channel;
}

void SdlAudio::stopVoice(int voice) {
    if (open_ && voice >= 0 && voice < kVoices) Mix_HaltChannel(voice);
}

bool SdlAudio::voicePlaying(int voice) const {
    return open_ && voice >= 0 && voice < kVoices && Mix_Playing(voice) != 0;
}

void SdlAudio::playMusic(std::string_view key, bool loop, float volume) {
    // A track already playing is neither restarted nor given the new volume.
    if (musicPlaying() == key) return;
    notify("music " + std::string(key));
    musicKey_ = std::string(key);
    if (!open_) return;
    Mix_Music* m = track(key);
    if (!m || Mix_PlayMusic(m, loop ? -1 : 1) != 0) {
        musicKey_.clear();
        return;
    }
    Mix_VolumeMusic(mixVolume(volume));
}

void SdlAudio::stopMusic() {
    if (musicKey_.empty()) return;
    notify("music stop");
    musicKey_.clear();
    if (open_) Mix_HaltMusic();
}

std::string SdlAudio::musicPlaying() const {
    // With a device, a track that ended by itself reports empty, so playMusic() can start the same
    // key again.
    if (!open_) return musicKey_;
    return Mix_PlayingMusic() ? musicKey_ : std::string();
}

} // namespace tavrin::sdl
