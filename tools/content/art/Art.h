// Entry point of the art build: every picture the game loads by key, the
// player faces served by the local face server, the synthesised sounds, and
// the update folder served by the local update server. Everything is drawn
// or synthesised by our own code from the catalogue databases, so one seed
// and one catalogue always give the same files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin::art {

struct Options {
    // The packaged folder. It must already hold "info20.db" and "players20.db";
    // pictures go below it by key ("Cards/grFull" -> Cards/grFull.png) and
    // sounds below Sounds/.
    std::filesystem::path assetsDir;
    // One portrait per FACE name of the player tables, named exactly as FACE.
    std::filesystem::path facesDir;
    // The update server's folder. When the content tool wrote a newer
    // catalogue there, its nations, clubs, packs, faces ... are drawn too, so
    // a downloaded catalogue finds its pictures. Nothing is written there.
    std::filesystem::path updateDir;
    // When set, a review page with a sample of every kind of picture.
    std::optional<std::filesystem::path> contactSheet;
    std::uint64_t seed = 20;
    // Drawing threads for faces; 0 means one per hardware thread.
    unsigned threads = 0;
};

// Builds everything. Returns 0 on success; on failure logs a line starting
// with "ERROR:" naming what failed and returns a non-zero value. Faces whose
// file already exists from a build with the same seed and drawing version are
// not redrawn.
int buildAll(const Options& options);

} // namespace tavrin::art
