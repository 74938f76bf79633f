// A small deterministic random source for the content build. The catalogue
// must come out byte for byte the same from one seed on every compiler and
// standard library, so the standard distributions (whose algorithms are left
// to each library) are not used here.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::content {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [lo, hi] (both inclusive); lo when hi < lo.
    int between(int lo, int hi) {
        if (hi <= lo) return lo;
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

    bool chance(double p) { return unit() < p; }

    // Approximately normal (sum of uniforms), mean 0 and deviation 1.
    double gauss() {
        double s = 0;
        for (int i = 0; i < 12; ++i) s += unit();
        return s - 6.0;
    }

    template <class T> const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(between(0, static_cast<int>(v.size()) - 1))];
    }

    template <class T> void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i) {
            std::size_t j = static_cast<std::size_t>(next() % i);
            std::swap(v[i - 1], v[j]);
        }
    }

    // An independent stream for one part of the build, so that adding rows in
    // one part does not reshuffle every other part.
    Rng fork(std::uint64_t salt) { return Rng(next() ^ (salt * 0xD6E8FEB86659FD93ull)); }

private:
    std::uint64_t state_;
};

} // namespace tavrin::content
