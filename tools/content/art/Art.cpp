// The art build: reads the catalogue, then draws every picture by key, the
// faces and the sounds on a pool of threads, and optionally a contact sheet.
#include "Art.h"

#include "Draw.h"
#include "Sounds.h"

#include "platform/core/Log.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace tavrin::art {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bumped whenever faces are drawn differently, so old portraits are redrawn.
constexpr int kFaceStyleVersion = 3;

// A catalogue text used as a file name must stay one plain path component.
bool isSafeName(const std::string& name)
{
    // Refusing a leading dot rules out "." and "..", which name folders instead of files, and the
    // length limit leaves room for the suffix and ".png" that callers add.
    if (name.empty() || name.size() > 128 || name.front() == '.')
        return false;
    for (char c : name) {
        // The ranges are spelled out instead of asking isalnum, so the answer does not depend on
        // the locale. "a-b+1" passes, while "a/b" fails on the slash and a byte outside ASCII
        // fails as well.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '+' || c == ' ';
        if (!ok)
            return false;
    }
    return true;
}

// The picture is made by draw on whichever worker takes the job, and that worker owns the returned
// canvas until it is saved to path. A null canvas counts as a failure in runJobs.
struct Job {
    fs::path path;
    std::function<std::unique_ptr<Canvas>()> draw;
};

// Runs jobs on `threads` workers; returns the number that failed to save.
int runJobs(const std::vector<Job>& jobs, unsigned threads)
{
    // next hands out job indices: the post-increment is atomic, so two workers cannot receive the
    // same index. Every worker steps past the end once, so next finishes above jobs.size().
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    auto worker = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            auto canvas = jobs[i].draw();
            if (!canvas || !canvas->savePng(jobs[i].path)) {
                log::error("art: cannot write " + jobs[i].path.string());
                ++failed;
            }
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread is a worker too: with threads = 4, three are created
    // here and the fourth runs worker() below. With 0 or 1 all the jobs run on the caller.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    // Joining before the return matters for more than the count: the workers refer to jobs, next
    // and failed, and the fixed-picture jobs hold raw pointers into a vector that buildAll owns.
    for (auto& t : pool)
        t.join();
    return failed.load();
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* kPositions[] = {"GK", "CB", "LB", "RB", "LWB", "RWB", "CDM", "CM", "CAM",
                            "LM", "RM", "LW", "RW", "LF", "RF", "CF", "ST"};

void contactSheet(const Options& o, const Catalogue& cat, const fs::path& out);

} // namespace

int buildAll(const Options& o)
{
    const auto start = Clock::now();
    Catalogue cat;
    std::string error;
    if (!readCatalogue(o.assetsDir, cat, error)) {
        log::error("art: " + error);
        return 1;
    }
    // The update catalogue is optional: with either database absent the folder is passed over.
    // Once both are there, a read error ends the build before anything is drawn. It is read into
    // the same cat, so the loops below serve both catalogues.
    if (!o.updateDir.empty() && fs::exists(o.updateDir / "info20.db") && fs::exists(o.updateDir / "players20.db")) {
        if (!readCatalogue(o.updateDir, cat, error)) {
            log::error("art: " + error);
            return 1;
        }
    }
    const unsigned threads = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
    const fs::path& a = o.assetsDir;
    const std::uint64_t seed = o.seed;

    std::vector<Job> jobs;
    std::set<std::string> keys;
    // One job per key: a catalogue name that repeats a fixed key ("r#locked"
    // and the locked-slot marker) shares the fixed picture.
    auto add = [&](const std::string& key, std::function<std::unique_ptr<Canvas>()> draw) {
        // insert reports whether the key is new, so the first caller for a key wins and later ones
        // are dropped. The order of the sections below therefore matters: the fixed pictures have
        // to come before the catalogue rows. Unique keys also mean that no two picture jobs share
        // a path.
        if (keys.insert(key).second)
            jobs.push_back({a / (key + ".png"), std::move(draw)});
    };
    // Fixed pictures are drawn up front (one call draws them all), then saved by the pool.
    auto fixed = std::make_shared<std::vector<KeyedPicture>>(drawFixedPictures());
    // The jobs keep raw pointers into *fixed, so the vector must not grow or go away before
    // runJobs returns. Moving the canvas out lets the worker free it after saving, and means such
    // a job can be run just once.
    for (auto& pic : *fixed) {
        auto* canvas = &pic.canvas;
        add(pic.key, [canvas] { return std::move(*canvas); });
    }
    auto skipped = [](const std::string& what, const std::string& name) {
        log::warning("art: " + what + " name not usable as a file name, no picture: '" + name + "'");
    };

    for (const auto& q : cat.qualities) {
        if (!isSafeName(q.id)) {
            skipped("quality", q.id);
            continue;
        }
        const CardStyle style = cardStyleFor(q);
        add("Cards/" + q.id + "Full", [style] { return drawCard(style, true); });
        add("Cards/" + q.id + "Small", [style] { return drawCard(style, false); });
    }
    // The fallback pair comes after the loop: a quality with the id "r" would already hold the
    // keys "Cards/rFull" and "Cards/rSmall", and these two calls would then do nothing.
    add("Cards/rFull", [] { return drawCard(fallbackCardStyle(), true); });
    add("Cards/rSmall", [] { return drawCard(fallbackCardStyle(), false); });

    bool hasNationOne = false;
    for (const auto& n : cat.nations) {
        if (!isSafeName(n.id)) {
            skipped("nation", n.id);
            continue;
        }
        hasNationOne = hasNationOne || n.id == "1";
        add("Nations/" + n.id, [n, seed] { return drawFlag(n, seed); });
    }
    if (!hasNationOne) // the fallback flag must exist whatever the catalogue holds
        add("Nations/1", [seed] { return drawFlag(NamedRow{"1", "neutral"}, seed); });
    for (const auto& c : cat.clubs) {
        if (!isSafeName(c.id)) {
            skipped("club", c.id);
            continue;
        }
        add("Clubs/" + c.id, [c, seed] { return drawClubBadge(c, seed); });
    }
    for (const auto& l : cat.leagues) {
        if (!isSafeName(l.id)) {
            skipped("league", l.id);
            continue;
        }
        add("Leagues/" + l.id, [l, seed] { return drawLeagueLogo(l, seed); });
    }

    std::set<std::string> positions(std::begin(kPositions), std::end(kPositions));
    positions.insert(cat.positions.begin(), cat.positions.end());
    for (const auto& f : cat.formations)
        for (const auto& s : f.slots)
            positions.insert(s.position);
    for (const auto& p : positions) {
        if (!isSafeName(p)) {
            skipped("position", p);
            continue;
        }
        add("Positions/" + p, [p] { return drawPosition(p); });
    }

    // Starting with "1" guarantees a job for "Packs/pack1", which the contact sheet falls back on
    // when no pack is listed. Packs without an image add nothing.
    std::set<std::string> packImages{"1"};
    for (const auto& p : cat.packs)
        if (!p.image.empty())
            packImages.insert(p.image);
    for (const auto& img : packImages) {
        if (!isSafeName(img)) {
            skipped("pack image", img);
            continue;
        }
        add("Packs/pack" + img, [img, seed] { return drawPack(img, seed); });
    }
    for (const auto& f : cat.formations) {
        if (!isSafeName(f.name)) {
            skipped("formation", f.name);
            continue;
        }
        add("Formations/" + f.name, [f] { return drawFormation(f); });
    }
    for (const auto& s : cat.sbcPictures) {
        if (!isSafeName(s)) {
            skipped("challenge picture", s);
            continue;
        }
        add("Sbc/" + s, [s, seed] { return drawSbcPicture(s, seed); });
    }

    const size_t pictureCount = jobs.size();
    int failed = runJobs(jobs, threads);
    const double picturesTime = secondsSince(start);

    // Sounds.
    const auto soundStart = Clock::now();
    for (const auto& sound : synthesiseSounds(seed)) {
        if (!writeWav(sound, a / (sound.key + ".wav"))) {
            log::error("art: cannot write " + (a / (sound.key + ".wav")).string());
            ++failed;
        }
    }
    const double soundTime = secondsSince(soundStart);

    // The game's fonts travel in the packaged folder (Fonts/<file name>), as
    // they would inside a phone package.
    for (const auto& font : fontFiles()) {
        if (font.empty()) {
            log::error("art: a game font is missing (" + fontReport() + ")");
            ++failed;
            continue;
        }
        std::error_code ec;
        fs::create_directories(a / "Fonts", ec);
        const fs::path target = a / "Fonts" / font.filename();
        if (fs::exists(target, ec) && fs::file_size(target, ec) == fs::file_size(font, ec))
            continue;
        fs::copy_file(font, target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            log::error("art: cannot copy font " + font.string() + ": " + ec.message());
            ++failed;
        }
    }

    // Faces: skipped when already drawn by a build with the same style and seed.
    const auto faceStart = Clock::now();
    size_t facesDrawn = 0;
    if (!o.facesDir.empty()) {
        std::error_code ec;
        fs::create_directories(o.facesDir, ec);
        const fs::path stampFile = o.facesDir / ".faces-stamp";
        // The stamp records the style version and seed the portraits were drawn with, for example
        // "faces 3 seed 20". A change of either number makes the old faces count as outdated.
        const std::string stamp = "faces " + std::to_string(kFaceStyleVersion) + " seed " + std::to_string(seed);
        std::string oldStamp;
        {
            // With no stamp file getline fails and oldStamp stays empty, which cannot match a text
            // starting with "faces ". The inner block closes the file before it may be removed.
            std::ifstream in(stampFile);
            std::getline(in, oldStamp);
        }
        const bool reuse = oldStamp == stamp;
        // The old stamp goes before the first new face is drawn. If the build is interrupted, the
        // next run finds no stamp and redraws them all, instead of accepting a folder that mixes
        // two styles.
        if (!reuse)
            fs::remove(stampFile, ec);
        std::vector<Job> faceJobs;
        for (const auto& f : cat.faces) {
            if (!isSafeName(f.face) || f.face.find(' ') != std::string::npos) {
                skipped("face", f.face);
                continue;
            }
            const fs::path path = o.facesDir / f.face;
            if (reuse && fs::exists(path, ec))
                continue;
            faceJobs.push_back({path, [f, seed] { return drawFace(f, seed); }});
        }
        facesDrawn = faceJobs.size();
        const int faceFailures = runJobs(faceJobs, threads);
        failed += faceFailures;
        // The stamp is written after a run without face failures. If some faces failed under a
        // matching stamp, that stamp stays, and the next run retries those whose files are absent.
        if (faceFailures == 0)
            std::ofstream(stampFile) << stamp << "\n";
    }
    const double faceTime = secondsSince(faceStart);

    // Comes last because the sheet is put together from the PNG files on disk, not from canvases
    // in memory.
    if (o.contactSheet)
        contactSheet(o, cat, *o.contactSheet);

    log::line("art: " + std::to_string(pictureCount) + " pictures in " + std::to_string(picturesTime) + " s, " +
              "5 sounds in " + std::to_string(soundTime) + " s, " + std::to_string(facesDrawn) + " of " +
              std::to_string(cat.faces.size()) + " faces drawn in " + std::to_string(faceTime) + " s on " +
              std::to_string(threads) + " threads");
    if (failed) {
        log::error("art: " + std::to_string(failed) + " files could not be written");
        return 1;
    }
    return 0;
}

namespace {

// Paints a PNG from disk scaled into a box, keeping its aspect; false when it is missing.
bool place(cairo_t* cr, const fs::path& file, double x, double y, double w, double h)
{
    // Cairo returns an error surface instead of null for a file that is missing or unreadable, so
    // the status has to be checked, and that surface is released like any other.
    cairo_surface_t* img = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return false;
    }
    const double iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
    // The smaller ratio makes the picture fit both ways and the translation centres it. A 200 by
    // 100 picture in a 100 by 100 box gets s = 0.5 and is drawn 100 by 50, moved down by 25.
    const double s = std::min(w / iw, h / ih);
    cairo_save(cr);
    cairo_translate(cr, x + (w - iw * s) / 2, y + (h - ih * s) / 2);
    cairo_scale(cr, s, s);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
    return true;
}

// Draws a full card with a sample player's texts and pictures, as the card view places them.
void previewCard(cairo_t* cr, const fs::path& a, const fs::path& faces, const SampleCard& p, const QualityRow* q,
                 double x, double y, double scale)
{
    // From here to the restore, coordinates are those of a 640 by 900 card; the translate and
    // scale turn them into sheet units, so the numbers do not change with scale.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    place(cr, a / ("Cards/" + p.quality + "Full.png"), 0, 0, 640, 900);
    // Face placement of the full card: centre-relative positions, y up.
    const bool large = !p.face.empty() && p.face[0] == 'p';
    // A face name starting with "p" selects the large box, about 267 by 312 units; the others get
    // one of 198 by 198.
    const double fw = large ? 485 * 0.55 : 180 * 1.1, fh = large ? 567 * 0.55 : 180 * 1.1;
    // Offsets upwards are subtracted because cairo's y grows downwards. A small face has its
    // centre at (350, 363), so its box starts at (251, 264).
    const double fcx = 320 + (large ? 0 : 30), fcy = 450 - (large ? 24 : 87);
    place(cr, faces / p.face, fcx - fw / 2, fcy - fh / 2, fw, fh);
    Rgb ink = hex("#3A2A06");
    // The quality's own colour comes first. Without one, "orm" anywhere in the name or a
    // sortQuality of 0 or -1 selects white, and the rest keep the dark ink, as does a sample whose
    // quality is unknown (q null).
    if (q && !q->textColor.empty())
        ink = hex(q->textColor);
    else if (q && (q->name.find("orm") != std::string::npos || q->sortQuality == "0" || q->sortQuality == "-1"))
        ink = hex("#FFFFFF");
    setColor(cr, ink);
    setFont(cr, Font::Display, 120);
    drawText(cr, p.rating, 130, 150, Align::Centre);
    setFont(cr, Font::Display, 56);
    drawText(cr, p.position, 130, 235, Align::Centre);
    place(cr, a / ("Nations/" + p.nation + ".png"), 130 - 44, 305 - 29, 88, 58);
    place(cr, a / ("Clubs/" + p.club + ".png"), 130 - 42, 400 - 50, 84, 100);
    setColor(cr, ink);
    setFont(cr, Font::Condensed, 52);
    std::string name = p.name;
    for (auto& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    drawTextFit(cr, name, 320, 563, Align::Centre, 520);
    const bool keeper = p.position == "GK";
    const char* labels[6] = {"PAC", "SHO", "PAS", "DRI", "DEF", "PHY"};
    const char* gkLabels[6] = {"DIV", "HAN", "KIC", "REF", "SPE", "POS"};
    for (int i = 0; i < 6; ++i) {
        // The first three attributes fill the left column and the last three the right. For i = 4,
        // cx is 390 and cy is 660 + 1 * 64 = 724.
        const double cx = i < 3 ? 120 : 390, cy = 660 + (i % 3) * 64;
        setFont(cr, Font::Display, 52);
        drawText(cr, p.attributes[i], cx, cy, Align::Left);
        setFont(cr, Font::Condensed, 36);
        drawText(cr, keeper ? gkLabels[i] : labels[i], cx + 66, cy, Align::Left);
    }
    cairo_restore(cr);
}

// Lays out the contact sheet from top to bottom. y is the cursor: heading and grid draw at y and
// then move it below what they drew, so the order of calls is the order on the page.
struct Sheet {
    cairo_t* cr;
    double width;
    double y = 40;
    void heading(const std::string& text)
    {
        y += 30;
        setFont(cr, Font::Display, 64);
        setColor(cr, hex("#FFDB57"));
        drawText(cr, text, 60, y + 26, Align::Left);
        cairo_move_to(cr, 60, y + 70);
        cairo_line_to(cr, width - 60, y + 70);
        setColor(cr, hex("#FFDB57"), 0.35);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        y += 95;
    }
    // Lays out files in rows of cells of the given size, with optional captions.
    void grid(const std::vector<std::pair<fs::path, std::string>>& items, double cw, double ch, bool captions)
    {
        const double gap = 24;
        // n cells need n * cw + (n - 1) * gap, which is why one gap is added to the width left by
        // the 60-unit margins. With width 2400 and cw 256 this is 2304 / 280, so 8 cells. The
        // floor of 1 is needed because col is at least 1 after its increment, so rows would not
        // wrap at 0.
        const int perRow = std::max(1, static_cast<int>((width - 120 + gap) / (cw + gap)));
        int col = 0;
        for (const auto& [file, caption] : items) {
            const double x = 60 + col * (cw + gap);
            place(cr, file, x, y, cw, ch);
            if (captions) {
                setFont(cr, Font::Condensed, 26);
                setColor(cr, hex("#A9B8D4"));
                drawTextFit(cr, caption, x + cw / 2, y + ch + 22, Align::Centre, cw);
            }
            if (++col == perRow) {
                col = 0;
                y += ch + (captions ? 50 : gap);
            }
        }
        // Closes a row that was left partly filled. A full last row has already moved y, and an
        // empty list leaves it alone.
        if (col)
            y += ch + (captions ? 50 : gap);
    }
};

void contactSheet(const Options& o, const Catalogue& cat, const fs::path& out)
{
    const fs::path& a = o.assetsDir;
    const int W = 2400, H = 9000;
    Canvas canvas(W, H);
    cairo_t* cr = canvas.cr();
    place(cr, a / "UI/background.png", 0, 0, W, W * 1920.0 / 1080);
    setVerticalGradient(cr, 0, H, hex("#0B1E3F"), hex("#050D1E"));
    // The background picture covers 2400 * 1920 / 1080, about 4267 units, and the gradient fills
    // the rest. It starts 2 units higher so that no seam shows; the part of the rectangle below
    // the canvas is clipped.
    cairo_rectangle(cr, 0, W * 1920.0 / 1080 - 2, W, H);
    cairo_fill(cr);
    Sheet s{cr, static_cast<double>(W)};
    auto key = [&](const std::string& k) { return a / (k + ".png"); };
    using Items = std::vector<std::pair<fs::path, std::string>>;

    s.heading("CARDS IN PLAY");
    {
        // Cards as the game lays them out (STYLE.md), from each quality's best card.
        const double scale = 0.4, cw = 640 * scale, ch = 900 * scale, gap = 24;
        double x = 60;
        std::map<std::string, const QualityRow*> byId;
        for (const auto& q : cat.qualities)
            byId[q.id] = &q;
        int shown = 0;
        for (const auto& sample : cat.samples) {
            if (shown == 16)
                break;
            // Starts a new row after eight cards, but not before the first one, where shown is 0.
            // Eight cards of 256 with gaps of 24 end at 60 + 8 * 280 - 24 = 2276, within the 2400
            // of the page.
            if (shown && shown % 8 == 0) {
                x = 60;
                s.y += ch + 30;
            }
            const QualityRow* q = byId.count(sample.quality) ? byId[sample.quality] : nullptr;
            previewCard(cr, a, o.facesDir, sample, q, x, s.y, scale);
            x += cw + gap;
            ++shown;
        }
        if (shown)
            s.y += ch + 40;
    }

    s.heading("CARDS");
    Items full, small;
    for (const auto& q : cat.qualities) {
        full.push_back({key("Cards/" + q.id + "Full"), q.id + "  " + q.name});
        small.push_back({key("Cards/" + q.id + "Small"), q.id});
    }
    full.push_back({key("Cards/rFull"), "r (fallback)"});
    s.grid(full, 256, 360, true);
    small.push_back({key("Cards/rSmall"), "r"});
    small.push_back({key("UI/defaultCard"), "defaultCard"});
    small.push_back({key("Sbc/locked"), "Sbc/locked"});
    s.grid(small, 150, 210, true);

    s.heading("FACES");
    Items faces, largeFaces;
    for (const auto& f : cat.faces) {
        const bool large = !f.face.empty() && f.face[0] == 'p';
        auto& list = large ? largeFaces : faces;
        if (list.size() < (large ? 8u : 24u))
            list.push_back({o.facesDir / f.face, f.face});
    }
    faces.push_back({key("UI/defaultFace"), "defaultFace"});
    s.grid(faces, 150, 150, true);
    s.grid(largeFaces, 220, 257, true);

    s.heading("NATIONS, CLUBS, LEAGUES");
    Items flags, badges, leagues;
    for (const auto& n : cat.nations)
        if (flags.size() < 36)
            flags.push_back({key("Nations/" + n.id), n.name});
    flags.push_back({key("UI/defaultNation"), "defaultNation"});
    s.grid(flags, 150, 100, true);
    for (const auto& c : cat.clubs)
        if (badges.size() < 30)
            badges.push_back({key("Clubs/" + c.id), c.name});
    badges.push_back({key("UI/defaultClub"), "defaultClub"});
    s.grid(badges, 120, 142, true);
    for (const auto& l : cat.leagues)
        leagues.push_back({key("Leagues/" + l.id), l.name});
    leagues.push_back({key("UI/defaultLeague"), "defaultLeague"});
    s.grid(leagues, 120, 120, true);

    s.heading("POSITIONS AND FORMATIONS");
    Items positions;
    for (const char* p : kPositions)
        positions.push_back({key(std::string("Positions/") + p), p});
    positions.push_back({key("UI/defaultPosition"), "defaultPosition"});
    s.grid(positions, 110, 110, false);
    Items formations;
    for (const auto& f : cat.formations)
        if (formations.size() < 8)
            formations.push_back({key("Formations/" + f.name), ""});
    s.grid(formations, 240, 312, false);

    s.heading("PACKS");
    Items packs;
    std::set<std::string> seen;
    // insert comes first in the test, so a repeated image is passed over and at most twelve
    // different ones are shown.
    for (const auto& p : cat.packs)
        if (seen.insert(p.image).second && packs.size() < 12)
            packs.push_back({key("Packs/pack" + p.image), "pack" + p.image});
    if (packs.empty())
        packs.push_back({key("Packs/pack1"), "pack1"});
    s.grid(packs, 200, 280, true);

    s.heading("CHALLENGES AND MATCH");
    Items sbc;
    for (const auto& p : cat.sbcPictures)
        if (sbc.size() < 10)
            sbc.push_back({key("Sbc/" + p), p});
    sbc.push_back({key("Sbc/isSolved"), "isSolved"});
    sbc.push_back({key("Sbc/emptySelection"), "emptySelection"});
    s.grid(sbc, 150, 150, true);
    s.grid({{key("Match/0"), ""}, {key("Match/1"), ""}, {key("Match/2"), ""}}, 700, 98, false);

    s.heading("INTERFACE");
    s.grid({{key("UI/buttonPrimary"), "buttonPrimary"},
            {key("UI/buttonSecondary"), "buttonSecondary"},
            {key("UI/buttonDisabled"), "buttonDisabled"},
            {key("UI/tabActive"), "tabActive"},
            {key("UI/tab"), "tab"}},
           340, 80, true);
    s.grid({{key("UI/row"), "row"}, {key("UI/rowPressed"), "rowPressed"}, {key("UI/packButton1"), "packButton1"},
            {key("UI/packButton2"), "packButton2"}},
           500, 120, true);
    Items icons;
    for (const char* k : {"UI/tavrinCoin", "UI/defaultCoin", "UI/inlineSprites", "UI/iconBack", "UI/iconClose",
                          "UI/iconSettings", "UI/iconGift", "UI/iconSoundOn", "UI/iconSoundOff", "UI/iconMusicOn",
                          "UI/iconMusicOff", "UI/iconShare", "UI/iconCheck", "UI/iconLock", "UI/iconStar",
                          "UI/iconTrash", "UI/iconSave", "UI/iconRefresh", "UI/iconFilter", "UI/iconPlus",
                          "UI/iconInfo", "UI/iconHistory", "UI/iconStore", "UI/iconPlay", "UI/iconCloud", "UI/loader", "UI/countBadge",
                          "UI/newBadge", "UI/ring"})
        icons.push_back({key(k), ""});
    s.grid(icons, 96, 96, false);
    Items tiles;
    for (const char* k : {"OpenPacks", "SavedPacks", "SquadBuilder", "SavedSquads", "Collection", "PlayMatch",
                          "Market", "Challenges", "Trading", "Duel"})
        tiles.push_back({key(std::string("UI/tile") + k), k});
    s.grid(tiles, 200, 200, true);

    // Crop the page to what was used.
    const int used = std::min(H, static_cast<int>(s.y + 40));
    Canvas cropped(W, used);
    cairo_set_source_surface(cropped.cr(), canvas.surface(), 0, 0);
    cairo_paint(cropped.cr());
    if (!cropped.savePng(out))
        log::error("art: cannot write contact sheet " + out.string());
    else
        log::line("art: contact sheet " + out.string());
}

} // namespace

} // namespace tavrin::art
