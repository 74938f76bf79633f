// The audio interface's shared parts, the silent form and the source component.
#include "platform/sdl/Audio.h"

#include <algorithm>

namespace tavrin {

namespace {

// The static is made on first use, so global() works even during the start-up of other static
// objects. It starts silent, and install() never leaves it null.
std::shared_ptr<Audio>& slot() {
    static std::shared_ptr<Audio> audio = std::make_shared<SilentAudio>();
    return audio;
}

} // namespace

int Audio::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void Audio::removeListener(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](const auto& l) { return l.first == id; }),
                     listeners_.end());
}

void Audio::notify(const std::string& what) const {
    // Iterates over a copy because a listener may add or remove listeners while being called. One
    // removed during the round is still called in that round.
    auto copy = listeners_;
    for (const auto& [id, fn] : copy)
        if (fn) fn(what);
}

Audio& Audio::global() { return *slot(); }

// Null puts the silent form back. The previous object may be destroyed here, so a reference from
// global() should not be kept across this call.
void Audio::install(std::shared_ptr<Audio> audio) { slot() = audio ? std::move(audio) : std::make_shared<SilentAudio>(); }

// Plays nothing, but records the call and tells listeners. A voice of 0 or more is returned
// unchanged; a negative one gets the next new number.
int SilentAudio::playEffect(std::string_view key, float, int voice) {
    played_.push_back("effect " + std::string(key));
    notify(played_.back());
    return voice >= 0 ? voice : nextVoice_++;
}

void SilentAudio::playMusic(std::string_view key, bool, float) {
    // Asking for the track already set is neither recorded nor announced, whatever its loop or
    // volume.
    if (music_ == key) return;
    music_ = std::string(key);
    played_.push_back("music " + music_);
    notify(played_.back());
}

void SilentAudio::stopMusic() {
    if (music_.empty()) return;
    music_.clear();
    played_.push_back("music stop");
    notify(played_.back());
}

void AudioSource::declare(ControllerDecl& s) {
    s.field("sound", sound);
    s.field("music", music);
    s.field("loop", loop);
    s.field("volume", volume);
    s.field("playOnAwake", playOnAwake);
    // The operations capture this, so they may be run only while the component exists.
    s.operation("play", [this] { play(); });
    s.operation("stop", [this] { stop(); });
}

void AudioSource::play() {
    if (sound.empty()) return;
    // The voice from the last effect is passed back in, so a replay can reuse it instead of taking
    // another.
    if (music) Audio::global().playMusic(sound, loop, volume);
    else voice_ = Audio::global().playEffect(sound, volume, voice_);
}

void AudioSource::stop() {
    if (music) {
        // Music is shared by all sources, so it is stopped only if the current track is this
        // source's own.
        if (Audio::global().musicPlaying() == sound) Audio::global().stopMusic();
    } else if (voice_ >= 0) {
        Audio::global().stopVoice(voice_);
    }
}

bool AudioSource::isPlaying() const {
    // Compares by key, so two music sources with the same sound both report playing. The empty
    // check keeps a source without a sound from matching an empty track name.
    if (music) return !sound.empty() && Audio::global().musicPlaying() == sound;
    return voice_ >= 0 && Audio::global().voicePlaying(voice_);
}

} // namespace tavrin
