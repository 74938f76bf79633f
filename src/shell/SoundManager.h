// The game's one sound player. Every scene may carry a sound player object;
// the first one created in a run becomes Instance and moves to the
// persistent root so it outlives scene changes, and every later one removes
// itself at once. Effects honour the "SoundOn" setting, the music "MusicOn".
//
// `sources` (layout value) lists the sound keys of the five sources in this
// order: button, player, pack, cheer, background music.
#pragma once

#include "platform/layout/Controller.h"

#include <string>
#include <vector>

namespace tavrin {

class AudioSource;

class SoundManager : public Controller {
public:
    enum Source { Button = 0, Player = 1, Pack = 2, Cheer = 3, Music = 4, SourceCount = 5 };

    ~SoundManager() override;

    // The live instance, or nullptr before the first sound player exists
    // (and after it is gone).
    static SoundManager* Instance();

    std::vector<std::string> sources = {"Sounds/button", "Sounds/player", "Sounds/pack",
                                        "Sounds/cheer", "Sounds/music"};

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void onDestroy() override;

    // Each plays its source from the start when "SoundOn" is set.
    void PlayButtonSound();
    void PlayPlayerSound();
    void PlayPackSound();
    void PlayCheerSound();
    // Plays the effect `s` through the live sound player, as the Play...
    // operations do; nothing when no sound player exists yet.
    static void play(Source s);
    // Starts the music when "MusicOn" is set, else stops it.
    void ToggleBackgroundMusic();

    // The audio source of an index (nullptr on a duplicate that removed itself).
    AudioSource* source(int index) const;

private:
    void playEffect(int index);
    std::vector<AudioSource*> audio_;
};

} // namespace tavrin
