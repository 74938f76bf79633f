// Sound for the game, behind a narrow interface so every layer above the
// backends stays free of SDL: effects (short sounds, several at once) and one
// music track. Sounds are packaged files by key ("Sounds/button" is
// <packaged>/Sounds/button.wav, or .ogg). The desktop form plays through
// SDL2_mixer; the headless form is silent. Both tell listeners what was
// played, so the headless driver can journal sounds.
//
// AudioSource is the component a scene's sound player carries: one sound,
// played from its start each time (a replay cuts the previous play short).
// Layouts attach it as the controller "AudioSource" (fields sound, music,
// loop, volume, playOnAwake; operations play and stop).
#pragma once

#include "platform/layout/Controller.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class Audio {
public:
    virtual ~Audio() = default;

    // Plays an effect. `voice` is a voice returned by an earlier call: the
    // sound then replaces what that voice plays (so a source restarts rather
    // than doubling up); -1 takes any free voice. Returns the voice used, or
    // -1 when nothing plays (no device, unknown sound).
    virtual int playEffect(std::string_view key, float volume = 1.f, int voice = -1) = 0;
    virtual void stopVoice(int voice) = 0;
    virtual bool voicePlaying(int voice) const = 0;
    // Starts the music track (replacing the current one). Starting the track
    // that is already playing leaves it playing from where it is.
    virtual void playMusic(std::string_view key, bool loop = true, float volume = 1.f) = 0;
    virtual void stopMusic() = 0;
    // The key of the music playing now ("" when none).
    virtual std::string musicPlaying() const = 0;
    // False when sound goes nowhere (headless, or no device opened).
    virtual bool audible() const = 0;

    // Called with "effect KEY" or "music KEY" / "music stop" for every
    // request, audible or not.
    using Listener = std::function<void(const std::string&)>;
    int addListener(Listener listener);
    void removeListener(int id);

    static Audio& global();
    static void install(std::shared_ptr<Audio> audio);

protected:
    void notify(const std::string& what) const;

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

// Headless: nothing is heard; requests are kept in order.
class SilentAudio : public Audio {
public:
    int playEffect(std::string_view key, float volume = 1.f, int voice = -1) override;
    void stopVoice(int) override {}
    bool voicePlaying(int) const override { return false; }
    void playMusic(std::string_view key, bool loop = true, float volume = 1.f) override;
    void stopMusic() override;
    std::string musicPlaying() const override { return music_; }
    bool audible() const override { return false; }
    const std::vector<std::string>& played() const { return played_; }

private:
    std::string music_;
    std::vector<std::string> played_;
    int nextVoice_ = 0;
};

class AudioSource : public Controller {
public:
    std::string typeName() const override { return "AudioSource"; }
    std::string describe() const override { return "sound='" + sound + "'"; }
    void declare(ControllerDecl& decl) override;

    std::string sound;   // key of the sound
    bool music = false;  // played as the music track
    bool loop = false;   // music only: repeat
    float volume = 1.f;
    bool playOnAwake = false;

    // Plays from the start (music: starts the track unless it is already
    // playing).
    void play();
    void stop();
    bool isPlaying() const;

    void awake() override {
        if (playOnAwake) play();
    }

private:
    int voice_ = -1;
};

} // namespace tavrin
