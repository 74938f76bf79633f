// Sound synthesis: short interface sounds from tuned envelopes and filtered
// noise, a crowd from many detuned noisy voices, and a calm music loop built
// on a four-chord progression whose tails wrap around the loop point, so the
// repeat is seamless.
#include "Sounds.h"

#include "Canvas.h" // Dice

#include <algorithm>
#include <cmath>
#include <fstream>

namespace tavrin::art {

namespace {

constexpr double kTau = 6.283185307179586;

// One-pole smoothing filter: each call moves y towards the input by the fraction a, which grows
// with the cutoff. At 2500 Hz and a rate of 44100, a is about 0.30. The state carries over between
// calls, so feed it each sample once and in order.
struct OnePole {
    double a = 0, y = 0;
    OnePole(double cutoff, double rate) : a(1 - std::exp(-kTau * cutoff / rate)) {}
    double lowpass(double x) { return y += a * (x - y); }
};

// Leaves small values almost unchanged and bends larger ones smoothly towards -1 and 1, so summed
// layers saturate instead of clipping hard.
double softClip(double x) { return std::tanh(x); }

// Scales the loudest sample to `peak` with one gain for the whole buffer, which also preserves the
// balance of interleaved stereo. Silent or empty input is left alone, avoiding a division by zero.
void normalise(std::vector<float>& s, double peak)
{
    double m = 0;
    for (float v : s)
        m = std::max(m, static_cast<double>(std::fabs(v)));
    if (m > 0)
        for (float& v : s)
            v = static_cast<float>(v * peak / m);
}

// Short fades at both ends so nothing clicks.
void fadeEdges(std::vector<float>& s, int rate, double seconds)
{
    // Capping at half the buffer stops the two fades from overlapping in a very short sound. If n
    // comes out as 0 the loop is skipped, and so is the division by n.
    const size_t n = std::min(s.size() / 2, static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < n; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(n);
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

Sound button(int rate)
{
    Sound s{"Sounds/button", rate, 1, {}};
    const int n = rate * 70 / 1000;
    s.samples.resize(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = 1500 - 700 * (t / 0.07);
        // Phase is accumulated sample by sample because the frequency changes. Computing sin(kTau
        // * f * t) directly would make the pitch fall faster than f says.
        phase += kTau * f / rate;
        const double env = std::exp(-t * 70);
        s.samples[i] = static_cast<float>(env * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
    }
    normalise(s.samples, 0.6);
    fadeEdges(s.samples, rate, 0.002);
    return s;
}

Sound player(int rate, Dice& dice)
{
    Sound s{"Sounds/player", rate, 1, {}};
    const int n = rate * 45 / 100;
    s.samples.resize(n);
    // Both filters are low-passes, despite the name hp. Subtracting most of the 400 Hz output from
    // the 2500 Hz output of the same noise leaves the band between them.
    OnePole lp(2500, rate), hp(400, rate);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // A swish that rises then falls away, and a two-partial chime.
        const double noise = dice.between(-1, 1);
        const double band = lp.lowpass(noise) - hp.lowpass(noise) * 0.8;
        // The half sine reaches its peak at 0.09 s and is back to zero at 0.18 s, where min()
        // holds it. The chime starts at 0.06 s, so the two overlap.
        const double swish = band * std::sin(std::min(1.0, t / 0.18) * M_PI) * 0.8;
        const double chimeT = std::max(0.0, t - 0.06);
        const double chime = (t > 0.06) ? std::exp(-chimeT * 9) * (std::sin(kTau * 1318.5 * chimeT) +
                                                                    0.5 * std::sin(kTau * 1975.5 * chimeT)) : 0;
        s.samples[i] = static_cast<float>(swish + 0.5 * chime);
    }
    normalise(s.samples, 0.65);
    fadeEdges(s.samples, rate, 0.004);
    return s;
}

Sound pack(int rate, Dice& dice)
{
    Sound s{"Sounds/pack", rate, 1, {}};
    const int n = rate * 13 / 10;
    s.samples.resize(n);
    OnePole lp(5000, rate), lp2(900, rate);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5, 1318.5};
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Foil tearing: crackling noise bursts for the first 0.45 s.
        double rip = 0;
        if (t < 0.45) {
            // About one sample in fifty is boosted two to four times, which turns steady noise
            // into crackle. The dice are used just during the first 0.45 s.
            const double grain = dice.unit() < 0.02 ? dice.between(2, 4) : 1;
            rip = (lp.lowpass(dice.between(-1, 1)) - lp2.lowpass(dice.between(-1, 1)) * 0.5) * grain *
                  std::min(1.0, t / 0.03) * (1 - t / 0.45);
        }
        // Then a rising sparkle arpeggio.
        double sparkle = 0;
        for (int k = 0; k < 5; ++k) {
            // Notes enter every 0.08 s from 0.35 to 0.67 s, the first under the fading rip. Each
            // sine runs on time since its own start, so it begins at zero and does not click.
            const double start = 0.35 + k * 0.08;
            if (t > start) {
                const double u = t - start;
                sparkle += std::exp(-u * 4.5) * (std::sin(kTau * notes[k] * u) + 0.3 * std::sin(kTau * notes[k] * 2 * u));
            }
        }
        s.samples[i] = static_cast<float>(rip * 1.4 + 0.28 * sparkle);
    }
    normalise(s.samples, 0.7);
    fadeEdges(s.samples, rate, 0.01);
    return s;
}

Sound cheer(int rate, Dice& dice)
{
    Sound s{"Sounds/cheer", rate, 1, {}};
    const double seconds = 3.6;
    const int n = static_cast<int>(rate * seconds);
    s.samples.assign(n, 0.f);
    // Crowd bed: band-limited noise with a slow swell.
    OnePole lpA(1800, rate), lpB(300, rate);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double noise = dice.between(-1, 1);
        const double band = lpA.lowpass(noise) - lpB.lowpass(noise);
        // Rises over 0.5 s, holds until 2.6 s, then falls linearly to zero at 3.6 s, the end of
        // the sound.
        const double swell = std::min(1.0, t / 0.5) * (t > 2.6 ? std::max(0.0, 1 - (t - 2.6) / 1.0) : 1.0);
        s.samples[i] = static_cast<float>(band * 2.2 * swell);
    }
    // Voices: many short vowel-like tones with vibrato, scattered in time.
    for (int v = 0; v < 70; ++v) {
        const double start = dice.between(0.0, 2.4);
        const double length = dice.between(0.4, 1.1);
        const double f0 = dice.between(160, 420);
        const double vib = dice.between(4, 7);
        const double formant = dice.between(600, 1100);
        const double amp = dice.between(0.03, 0.07);
        // The latest start plus the greatest length is 3.5 s, within the 3.6 s buffer; the min()
        // keeps the index bounded if those ranges are widened.
        const int i0 = static_cast<int>(start * rate), i1 = std::min(n, static_cast<int>((start + length) * rate));
        double phase = 0;
        for (int i = i0; i < i1; ++i) {
            const double u = static_cast<double>(i - i0) / rate;
            // Combines a 4 percent vibrato with a steady upward glide of 15 percent per second.
            const double f = f0 * (1 + 0.04 * std::sin(kTau * vib * u) + 0.15 * u);
            phase += kTau * f / rate;
            const double env = std::sin(M_PI * u / length);
            // A few harmonics weighted around the formant make it sound voiced.
            double voice = 0;
            for (int h = 1; h <= 6; ++h) {
                const double hf = f * h;
                // Harmonics near the formant dominate. With f = 200 and a formant of 800, the
                // fourth harmonic gets weight 1 and the first exp(-1.44), about 0.24.
                const double w = std::exp(-std::pow((hf - formant) / 500, 2));
                voice += w * std::sin(phase * h);
            }
            s.samples[i] += static_cast<float>(amp * env * voice);
        }
    }
    // Saturation comes before normalising because its effect depends on level: the gain of 1.5
    // pushes loud overlaps into the curve, and normalise then sets the final peak.
    for (float& x : s.samples)
        x = static_cast<float>(softClip(x * 1.5));
    normalise(s.samples, 0.75);
    fadeEdges(s.samples, rate, 0.05);
    return s;
}

// The music loop: 8 bars at 96 bpm in C major, I - vi - IV - V twice, soft
// pad chords, a round bass, a plucked arpeggio and a light shaker.
Sound music(int rate, Dice& dice)
{
    Sound s{"Sounds/music", rate, 2, {}};
    const double bpm = 96, beat = 60.0 / bpm;
    const int bars = 8;
    // 8 bars of 4 beats at 0.625 s make exactly 20 s, or 882000 frames at 44100 Hz. The buffer
    // length is the loop length, so tails must wrap and not extend it.
    const double length = bars * 4 * beat;
    const int n = static_cast<int>(std::round(length * rate));
    std::vector<double> left(n, 0), right(n, 0);
    auto midi = [](double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int bassNotes[4] = {36, 33, 29, 31};

    // Adds a note; samples past the end wrap to the start, so tails cross the loop seamlessly.
    auto addNote = [&](double startSec, double dur, double freq, double amp, double pan, int kind) {
        // kind selects pad (0), bass (1) or pluck (2). pan runs from -1 for left to 1 for right.
        // The release is extra time after dur; a pad in the last bar ends at 17.5 + 2.375 + 1.2 =
        // 21.075 s, so its final 1.075 s lands at the start of the loop.
        const int i0 = static_cast<int>(startSec * rate);
        const double release = kind == 0 ? 1.2 : kind == 1 ? 0.25 : 0.5;
        const int total = static_cast<int>((dur + release) * rate);
        double ph = 0;
        for (int k = 0; k < total; ++k) {
            const double t = static_cast<double>(k) / rate;
            ph += kTau * freq / rate;
            double env;
            double tone;
            if (kind == 0) { // pad: slow attack, gentle detuned saw-ish via a few sines
                env = std::min(1.0, t / 0.35) * (t < dur ? 1.0 : std::exp(-(t - dur) * 4));
                // The upper partials are slightly off exact multiples, so they drift against the
                // fundamental and give the pad slow movement.
                tone = std::sin(ph) + 0.35 * std::sin(2 * ph * 1.002) + 0.15 * std::sin(3 * ph * 0.998);
            } else if (kind == 1) { // bass: round, short attack
                env = std::min(1.0, t / 0.01) * std::exp(-t * 2.2) * (t < dur ? 1.0 : std::exp(-(t - dur) * 12));
                tone = std::sin(ph) + 0.2 * std::sin(2 * ph);
            } else { // pluck
                env = std::min(1.0, t / 0.004) * std::exp(-t * 7);
                tone = std::sin(ph) + 0.25 * std::sin(3 * ph) * std::exp(-t * 20);
            }
            const double v = amp * env * tone;
            const int i = (i0 + k) % n;
            left[i] += v * (1 - pan);
            right[i] += v * (1 + pan);
        }
    };

    for (int bar = 0; bar < bars; ++bar) {
        const int c = bar % 4;
        const double t0 = bar * 4 * beat;
        for (int k = 0; k < 3; ++k)
            addNote(t0, 4 * beat * 0.95, midi(chords[c][k]), 0.055, (k - 1) * 0.35, 0);
        addNote(t0, 1.5 * beat, midi(bassNotes[c]), 0.22, 0, 1);
        // Seven semitones above the root is the fifth, played on the third beat; the short note at
        // 3.5 beats leads into the next bar.
        addNote(t0 + 2 * beat, 1.2 * beat, midi(bassNotes[c] + 7), 0.16, 0, 1);
        addNote(t0 + 3.5 * beat, 0.4 * beat, midi(bassNotes[c]), 0.12, 0, 1);
        // Arpeggio in eighths, one octave up, a little different in the second half.
        const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e) {
            if (bar >= 4 && e == 7)
                continue;
            // In bars 5 to 8 the fifth eighth jumps another octave and the last is left out, so
            // the repeat of the progression is not identical.
            const int note = chords[c][pattern[e]] + 12 + (bar >= 4 && e == 4 ? 12 : 0);
            addNote(t0 + e * beat / 2, beat / 2, midi(note), 0.05, (e % 2 ? 0.4 : -0.4), 2);
        }
    }
    // Shaker: short noise ticks on the off-beats.
    OnePole hpLow(6000, rate);
    for (int b = 0; b < bars * 8; ++b) {
        const int i0 = static_cast<int>(b * beat / 2 * rate);
        // Ticks fall on every eighth. Odd b are the off-beats and are about twice as loud.
        const double amp = b % 2 ? 0.035 : 0.018;
        for (int k = 0; k < rate / 25; ++k) {
            const double x = dice.between(-1, 1);
            // Subtracting the low-passed noise from the noise itself leaves the highs. The filter
            // state carries on from one tick to the next.
            const double hp = x - hpLow.lowpass(x);
            const double v = amp * hp * std::exp(-static_cast<double>(k) / rate * 60);
            const int i = (i0 + k) % n;
            left[i] += v * 0.8;
            right[i] += v * 1.2;
        }
    }
    s.samples.resize(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        s.samples[2 * i] = static_cast<float>(softClip(left[i]));
        s.samples[2 * i + 1] = static_cast<float>(softClip(right[i]));
    }
    // No fadeEdges here: fading both ends would leave an audible dip at the loop point.
    normalise(s.samples, 0.55);
    return s;
}

// Writes the low byte first whatever the host's byte order, as WAV requires. Masking gives
// negative samples their two's complement bytes, so -1 becomes FF FF.
void put16(std::ofstream& out, int v)
{
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::ofstream& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

} // namespace

// One dice stream runs through four of the sounds in turn. Reordering these calls, or changing how
// many draws a sound makes, alters the ones after it; button uses no dice.
std::vector<Sound> synthesiseSounds(std::uint64_t seed)
{
    Dice dice(hashOf("sounds", seed));
    const int rate = 44100;
    std::vector<Sound> out;
    out.push_back(button(rate));
    out.push_back(player(rate, dice));
    out.push_back(pack(rate, dice));
    out.push_back(cheer(rate, dice));
    out.push_back(music(rate, dice));
    return out;
}

// Writes a 44-byte header followed by 16-bit PCM, with stereo samples already interleaved by the
// synthesiser.
bool writeWav(const Sound& sound, const std::filesystem::path& path)
{
    std::error_code ec;
    // An error here is not reported separately; if the folder is unusable, opening the file fails
    // and the function returns false.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
    out.write("RIFF", 4);
    // The size field leaves out its own 8-byte chunk header, so it counts 36 remaining header
    // bytes plus the data.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, sound.channels);
    put32(out, static_cast<std::uint32_t>(sound.sampleRate));
    // Bytes per second, then bytes per frame: for 44100 Hz stereo these are 176400 and 4.
    put32(out, static_cast<std::uint32_t>(sound.sampleRate * sound.channels * 2));
    put16(out, sound.channels * 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (float v : sound.samples) {
        // Clamping first keeps the result within -32767 to 32767, so the conversion to 16 bits
        // cannot wrap around.
        const int q = static_cast<int>(std::lround(std::clamp(v, -1.f, 1.f) * 32767));
        put16(out, q);
    }
    return static_cast<bool>(out);
}

} // namespace tavrin::art
