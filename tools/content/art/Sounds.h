// Synthesised sounds of the game, written as 16-bit PCM WAV files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::art {

struct Sound {
    std::string key; // "Sounds/button" -> Sounds/button.wav
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples; // interleaved, -1..1
};

// button, player, pack, cheer and the music loop.
std::vector<Sound> synthesiseSounds(std::uint64_t seed);

// Writes a canonical RIFF/WAVE file (PCM 16-bit); false on I/O failure.
bool writeWav(const Sound& sound, const std::filesystem::path& path);

} // namespace tavrin::art
