// The persistent sound player.
#include "shell/SoundManager.h"

#include "data/PreferenceKeys.h"
#include "platform/core/Log.h"
#include "platform/sdl/Audio.h"

namespace tavrin {

namespace {
SoundManager* gInstance = nullptr;
ViewHandle gInstanceView;
} // namespace

SoundManager::~SoundManager() {
    if (gInstance == this)
        gInstance = nullptr;
}

SoundManager* SoundManager::Instance() {
    // A torn-down engine frees views without a scene change; the handle
    // tells a stale pointer from a live one.
    if (gInstance && !gInstanceView.alive())
        gInstance = nullptr;
    return gInstance;
}

void SoundManager::declare(ControllerDecl& s) {
    s.field("sources", sources);
    s.operation("PlayButtonSound", [this] { PlayButtonSound(); });
    s.operation("PlayPlayerSound", [this] { PlayPlayerSound(); });
    s.operation("PlayPackSound", [this] { PlayPackSound(); });
    s.operation("PlayCheerSound", [this] { PlayCheerSound(); });
    s.operation("ToggleBackgroundMusic", [this] { ToggleBackgroundMusic(); });
}

void SoundManager::awake() {
    if (SoundManager* live = Instance(); live && live != this) {
        view().destroy();
        return;
    }
    gInstance = this;
    gInstanceView = ViewHandle(view());
    // A top-level object of a scene is moved to the persistent root by the
    // scene manager once the scene is built.
    if (View* p = view().parent(); p && !p->parent())
        view().addTag("persistent");

    // Sources set up in the layout (AudioSource components on this object,
    // in source order) are used as they are; otherwise one is made for each
    // key of `sources`.
    for (const auto& c : view().components())
        if (auto* src = dynamic_cast<AudioSource*>(c.get()))
            audio_.push_back(src);
    if (audio_.size() < SourceCount) {
        audio_.clear();
        if (sources.size() < SourceCount)
            log::error("SoundManager: " + std::to_string(sources.size()) +
                       " sources given, 5 expected");
        for (int i = 0; i < SourceCount; ++i) {
            auto& src = view().addComponent<AudioSource>();
            src.sound = i < static_cast<int>(sources.size()) ? sources[i] : std::string();
            if (i == Music) {
                src.music = true;
                src.loop = true;
            }
            audio_.push_back(&src);
        }
    }
    if (data::prefs::musicOn.get())
        audio_[Music]->play();
}

void SoundManager::onDestroy() {
    if (gInstance == this) {
        gInstance = nullptr;
        gInstanceView.reset();
    }
}

AudioSource* SoundManager::source(int index) const {
    return index >= 0 && index < static_cast<int>(audio_.size()) ? audio_[index] : nullptr;
}

void SoundManager::playEffect(int index) {
    AudioSource* src = source(index);
    if (!src || src->sound.empty() || !data::prefs::soundOn.get())
        return;
    src->play();
}

void SoundManager::play(Source s) {
    if (SoundManager* live = Instance())
        live->playEffect(s);
}

void SoundManager::PlayButtonSound() {
    playEffect(Button);
}
void SoundManager::PlayPlayerSound() {
    playEffect(Player);
}
void SoundManager::PlayPackSound() {
    playEffect(Pack);
}
void SoundManager::PlayCheerSound() {
    playEffect(Cheer);
}

void SoundManager::ToggleBackgroundMusic() {
    AudioSource* src = source(Music);
    if (!src)
        return;
    if (data::prefs::musicOn.get())
        src->play();
    else
        src->stop();
}

} // namespace tavrin
