// The art build over a small fixture catalogue: every key the catalogue
// names is written as a PNG of the size its users expect, faces follow the
// FACE rules, catalogue texts cannot steer files out of their folders, the
// sounds are real audio, and unchanged faces are not redrawn.
#include "Art.h"
#include "Canvas.h"
#include "Catalogue.h"
#include "Draw.h"

#include "platform/core/Log.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace tavrin::art;

namespace {

// A failed ASSERT returns from this helper only, not from its caller, so later statements still
// run. The failing SQL is printed with SQLite's message to show which one broke.
void exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
}

// The table is a quality code and must be among the qualities given to writeCatalogue, since the
// row is inserted into the table of that name.
struct PlayerRow {
    std::string table, face, club, nation, position;
};

// Writes info20.db and players20.db into dir in the column orders of the game.
void writeCatalogue(const fs::path& dir, const std::vector<std::string>& info, const std::vector<PlayerRow>& players,
                    const std::vector<std::string>& qualities)
{
    // SQLite creates a missing database file but not its folder. An existing folder is fine here,
    // too.
    fs::create_directories(dir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "info20.db").c_str(), &db), SQLITE_OK);
    // The columns have no types, so SQLite keeps each value as it was written: a quoted number
    // stays text. The INSERT statements passed in give no column names and therefore depend on
    // this column order.
    exec(db, "CREATE TABLE playerquality(Id, name, sortQuality, hidden, text, line);"
             "CREATE TABLE nations(Id, name); CREATE TABLE leagues(Id, name); CREATE TABLE clubs(Id, league, name);"
             "CREATE TABLE packs(Id, image, cards, gq, gr, price, odds, nation, positions, league, y, colour, day);"
             "CREATE TABLE formations(name, s1, s2, s3, s4, s5, s6, s7, s8, s9, s10, s11, links);"
             "CREATE TABLE sbc(id, picture, title, description, category, subcategory, reward);");
    for (const auto& sql : info)
        exec(db, sql);
    // The same handle variable is opened again for the second file, so the first database has to
    // be closed before that.
    sqlite3_close(db);
    ASSERT_EQ(sqlite3_open((dir / "players20.db").c_str(), &db), SQLITE_OK);
    const char* cols = "ID, CLASSID, NAME, RATING, POSITION, PACE, SHOOT, PASSING, DRIBBLING, DEFENDING, PHYSICAL, "
                       "NATION, CLUB, FACE, LEAGUE, CLASSWORTH, ISACTIVE, ISNEWTOTW, VALUE";
    // Each quality has a player table of its own, created before the rows are inserted. The quotes
    // let the code serve as a table name whatever it spells.
    for (const auto& q : qualities)
        exec(db, "CREATE TABLE \"" + q + "\"(" + cols + ")");
    int id = 1;
    // The values are matched to the 19 columns by position alone. Nation comes before club here,
    // the reverse of PlayerRow, so {"gr", "101.png", "1", "2", "ST"} means club 1 and nation 2.
    // Ids start from 1 again on each call.
    for (const auto& p : players)
        exec(db, "INSERT INTO \"" + p.table + "\" VALUES('" + std::to_string(id++) + "','" + p.table + "','A Player','80','" +
                     p.position + "','1','2','3','4','5','6','" + p.nation + "','" + p.club + "','" + p.face +
                     "','13','1','1','1','100')");
    sqlite3_close(db);
}

// The size stays 0 by 0 unless the file could be read, so check ok first.
struct Png {
    int width = 0, height = 0;
    bool ok = false;
};
// Cairo returns an error surface rather than null for a missing or broken file. That is why the
// status is checked, and why the surface can be destroyed on both paths.
Png readPng(const fs::path& file)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    Png p;
    p.ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    if (p.ok) {
        p.width = cairo_image_surface_get_width(s);
        p.height = cairo_image_surface_get_height(s);
    }
    cairo_surface_destroy(s);
    return p;
}

// Premultiplied ARGB of one pixel of a PNG file.
std::uint32_t pixelAt(const fs::path& file, int x, int y)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    cairo_surface_flush(s);
    const auto* data = cairo_image_surface_get_data(s);
    // An unreadable file has no pixel data and gives 0, the same value as a fully transparent
    // pixel. Callers that must tell the two apart check readPng first.
    std::uint32_t v = 0;
    // Rows are a stride apart, which may be more than four bytes times the width. Cairo packs a
    // pixel into a native 32-bit number, so alpha is the top byte, then red, green and blue.
    if (data)
        std::memcpy(&v, data + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
    cairo_surface_destroy(s);
    return v;
}

// A file that cannot be opened gives an empty string, so two missing files compare as equal.
std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SetUp prepares only the catalogue and the options. Each test calls buildAll itself, which lets
// it change options, delete a database or add an update catalogue beforehand.
class ArtBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavrin::log::setEcho(false);
        // The random number keeps the folders of tests running at the same time apart.
        root_ = fs::temp_directory_path() / ("art-" + std::to_string(std::random_device{}()));
        options_.assetsDir = root_ / "assets";
        options_.facesDir = root_ / "faces";
        // The update folder is named but not created here, so a build must also succeed without
        // one. Only the update test fills it.
        options_.updateDir = root_ / "update";
        options_.threads = 2;
        // The rows are chosen for the tests below. Packs 2 and 3 share image 7 and so name one
        // picture. The formation "../escape", the picture "r#../../outside" and the face
        // "../faceEscape.png" would climb out of their folders if used as plain paths. Only "gr"
        // has colours of its own; the other qualities leave them empty.
        writeCatalogue(options_.assetsDir,
                       {"INSERT INTO playerquality VALUES('gr','Gold Rare','2','#00000000','#3A2A06','#8A6414'),"
                        "('gc','Gold Common','1','','',''),('sr','Silver Rare','2','','',''),"
                        "('ty','Team of the Year','0','','',''),('rw','Reward','-1','','','')",
                        "INSERT INTO nations VALUES('2','Japan'),('3','Germany'),('4','Atlantis')",
                        "INSERT INTO leagues VALUES('13','Coast League'),('14','Northern Liga')",
                        "INSERT INTO clubs VALUES('1','13','Harbour City FC'),('2','14','Valden Rovers')",
                        "INSERT INTO packs VALUES('1','1','6','','0','0','80:15:5','','','','100','#FFFFFF',''),"
                        "('2','7','9','gr','84','5000','60:30:10','','','','100','#FFFFFF',''),"
                        "('3','7','12','','0','9000','60:30:10','','','','100','#FFFFFF','')",
                        "INSERT INTO formations VALUES('4-4-2','0:-4:GK','-3:-2:LB','-1:-2.5:CB','1:-2.5:CB',"
                        "'3:-2:RB','-3:0:LM','-1:0:CM','1:0:CM','3:0:RM','-1:2.5:ST','1:2.5:ST','0:1/0:2/9:10'),"
                        "('../escape','0:0:GK','','','','','','','','','','','')",
                        "INSERT INTO sbc VALUES('1','r#upgrade','Up','','','',''),('2','p#1:gr','A','','','',''),"
                        "('3','r#../../outside','x','','','',''),('4','n#3','N','','','',''),"
                        "('5','r#locked','L','','','','')"}, // the same key as the locked-slot marker
                       {{"gr", "101.png", "1", "2", "ST"},
                        {"gr", "102.png", "2", "3", "GK"},
                        {"gc", "101.png", "1", "2", "ST"}, // same face again: drawn once
                        {"ty", "p101.png", "1", "2", "ST"},
                        {"sr", "P103.png", "2", "4", "CB"}, // upper-case P: a small portrait
                        {"rw", "../faceEscape.png", "1", "2", "CM"}},
                       {"gr", "gc", "sr", "ty", "rw"});
    }
    // GoogleTest calls this after a failed ASSERT as well, so the folder does not outlive a
    // failing test.
    void TearDown() override { fs::remove_all(root_); }

    // The key carries its subfolder: "Cards/grFull" becomes Cards/grFull.png under the assets
    // folder.
    fs::path asset(const std::string& key) const { return options_.assetsDir / (key + ".png"); }

    fs::path root_;
    Options options_;
};

TEST_F(ArtBuildTest, WritesEveryNamedPictureAtItsSize)
{
    ASSERT_EQ(buildAll(options_), 0);
    struct Expect {
        std::string key;
        int width, height;
    };
    // Some of these keys are in no catalogue row and must be drawn regardless: Nations/1, the "r"
    // cards, and the Match and UI pictures. Packs are named by their image and not their id, hence
    // pack7 and no pack2 or pack3.
    std::vector<Expect> expected = {
        {"Cards/grFull", 640, 900},   {"Cards/grSmall", 300, 420}, {"Cards/gcFull", 640, 900},
        {"Cards/srSmall", 300, 420},  {"Cards/tyFull", 640, 900},  {"Cards/rwSmall", 300, 420},
        {"Cards/rFull", 640, 900},    {"Cards/rSmall", 300, 420},  {"Nations/1", 150, 100},
        {"Nations/2", 150, 100},      {"Nations/4", 150, 100},     {"Clubs/1", 160, 190},
        {"Clubs/2", 160, 190},        {"Leagues/13", 160, 160},    {"Leagues/14", 160, 160},
        {"Packs/pack1", 400, 560},    {"Packs/pack7", 400, 560},   {"Formations/4-4-2", 400, 520},
        {"Sbc/upgrade", 256, 256},    {"Sbc/isSolved", 128, 128},  {"Sbc/emptySelection", 256, 256},
        {"Sbc/locked", 300, 420},     {"Match/0", 1000, 140},      {"Match/1", 1000, 140},
        {"Match/2", 1000, 140},       {"UI/defaultFace", 180, 180}, {"UI/defaultCard", 300, 420},
        {"UI/defaultNation", 150, 100}, {"UI/defaultLeague", 160, 160}, {"UI/defaultClub", 160, 190},
        {"UI/defaultPosition", 160, 160}, {"UI/defaultCoin", 128, 128}, {"UI/tavrinCoin", 128, 128},
        {"UI/inlineSprites", 128, 64}, {"UI/background", 1080, 1920},
    };
    // The full set of positions is expected, although the fixture uses only some of them; LWB, for
    // one, appears in no row.
    for (const char* p : {"GK", "CB", "LB", "RB", "LWB", "RWB", "CDM", "CM", "CAM", "LM", "RM", "LW", "RW", "LF",
                          "RF", "CF", "ST"})
        expected.push_back({std::string("Positions/") + p, 160, 160});
    // A missing picture ends the test at once, while a wrong size is only noted and the loop goes
    // on. The trace puts the key into either message.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        const Png png = readPng(asset(e.key));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, e.width);
        EXPECT_EQ(png.height, e.height);
    }
    // The fonts travel with the pictures.
    for (const char* font : {"BebasNeue-Bold.otf", "RobotoCondensed-Bold.ttf", "Roboto-Regular.ttf", "Roboto-Bold.ttf"})
        EXPECT_GT(fs::file_size(options_.assetsDir / "Fonts" / font), 10000u) << font;
    // Picture codes other than "r#" name no picture of their own.
    EXPECT_FALSE(fs::exists(options_.assetsDir / "Sbc/1:gr.png"));
}

TEST_F(ArtBuildTest, DrawsOneFacePerNameWithTheLargeLayoutOnlyForLowerCaseP)
{
    ASSERT_EQ(buildAll(options_), 0);
    const struct {
        const char* name;
        // The case of the first letter picks the layout: "p101.png" gets the large 485 by 567
        // portrait, while "P103.png" stays at 180 by 180 like the plain names.
        int width, height;
    } faces[] = {{"101.png", 180, 180}, {"102.png", 180, 180}, {"p101.png", 485, 567}, {"P103.png", 180, 180}};
    for (const auto& f : faces) {
        SCOPED_TRACE(f.name);
        const Png png = readPng(options_.facesDir / f.name);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, f.width);
        EXPECT_EQ(png.height, f.height);
    }
    // Transparent corners, an opaque shirt at the bottom centre.
    EXPECT_EQ(pixelAt(options_.facesDir / "101.png", 0, 0) >> 24, 0u);
    // On a 180 by 180 face this is the middle column, five pixels above the bottom edge. Shifting
    // by 24 leaves just the alpha byte, where 255 is opaque.
    EXPECT_EQ(pixelAt(options_.facesDir / "101.png", 90, 175) >> 24, 255u);
    EXPECT_NE(bytesOf(options_.facesDir / "101.png"), bytesOf(options_.facesDir / "102.png"));
}

TEST_F(ArtBuildTest, CatalogueTextsNeverLeaveTheirFolders)
{
    ASSERT_EQ(buildAll(options_), 0);
    // Each path is where a climbing name would land. From the faces folder, "../faceEscape.png"
    // reaches the root; from Formations, "../escape" reaches the assets folder; from Sbc,
    // "../../outside" reaches the root. The last check looks one level higher still.
    EXPECT_FALSE(fs::exists(root_ / "faceEscape.png"));
    EXPECT_FALSE(fs::exists(options_.assetsDir / "escape.png"));
    EXPECT_FALSE(fs::exists(root_ / "outside.png"));
    EXPECT_FALSE(fs::exists(fs::path(options_.assetsDir).parent_path().parent_path() / "outside.png"));
    // Every file the build made lies under its two folders.
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
        // The walk includes folders as well as files, and rfind with position 0 matches only at
        // the start of the text. A stray folder such as "update" would therefore fail here too.
        const auto rel = fs::relative(e.path(), root_).string();
        EXPECT_TRUE(rel.rfind("assets", 0) == 0 || rel.rfind("faces", 0) == 0) << rel;
    }
}

TEST_F(ArtBuildTest, QualitiesClubsAndFlagsEachLookTheirOwn)
{
    ASSERT_EQ(buildAll(options_), 0);
    const char* distinct[][2] = {{"Cards/grFull", "Cards/gcFull"}, {"Cards/grFull", "Cards/srFull"},
                                 {"Cards/tyFull", "Cards/rwFull"}, {"Cards/grFull", "Cards/rFull"},
                                 {"Clubs/1", "Clubs/2"},           {"Leagues/13", "Leagues/14"},
                                 {"Nations/2", "Nations/3"}};
    // Whole files are compared, so any difference in the picture is enough to pass.
    for (const auto& pair : distinct)
        EXPECT_NE(bytesOf(asset(pair[0])), bytesOf(asset(pair[1]))) << pair[0] << " vs " << pair[1];
    // Japan by its name: a red disc on white. Germany: black, red, gold bands.
    const std::uint32_t centre = pixelAt(asset("Nations/2"), 75, 50), edge = pixelAt(asset("Nations/2"), 20, 50);
    // A shift of 16 gives red and 8 gives green. The centre must be strong in red and weak in
    // green, while the point at x = 20 lies outside the disc and needs the high green of white.
    // Bounds instead of exact values leave room for shading.
    EXPECT_GT((centre >> 16) & 0xFF, 150u);
    EXPECT_LT((centre >> 8) & 0xFF, 60u);
    EXPECT_GT((edge >> 8) & 0xFF, 180u);
    const std::uint32_t top = pixelAt(asset("Nations/3"), 75, 15), bottom = pixelAt(asset("Nations/3"), 75, 85);
    // The flag is 100 pixels high, so y = 15 falls in the top third and y = 85 in the bottom
    // third. Low red marks the black band; high green tells gold from the red band above it.
    EXPECT_LT((top >> 16) & 0xFF, 80u);
    EXPECT_GT((bottom >> 8) & 0xFF, 150u);
}

TEST_F(ArtBuildTest, AlsoDrawsWhatOnlyTheUpdateCatalogueNames)
{
    // Quality "nw", nation 9, club 40 and pack image 31 exist only in this second catalogue, while
    // "gr" is in both. The pictures are still looked for in the ordinary assets and faces folders.
    writeCatalogue(options_.updateDir,
                   {"INSERT INTO playerquality VALUES('gr','Gold Rare','2','','',''),('nw','New Heroes','0','','','')",
                    "INSERT INTO nations VALUES('9','Brazil')", "INSERT INTO clubs VALUES('40','13','Newtown')",
                    "INSERT INTO packs VALUES('9','31','6','','0','0','80:15:5','','','','100','#FFFFFF','')"},
                   {{"nw", "p900.png", "40", "9", "CF"}, {"gr", "901.png", "40", "9", "ST"}}, {"gr", "nw"});
    ASSERT_EQ(buildAll(options_), 0);
    for (const char* key : {"Cards/nwFull", "Nations/9", "Clubs/40", "Packs/pack31"})
        EXPECT_TRUE(readPng(asset(key)).ok) << key;
    EXPECT_TRUE(readPng(options_.facesDir / "p900.png").ok);
    EXPECT_TRUE(readPng(options_.facesDir / "901.png").ok);
    EXPECT_FALSE(fs::exists(options_.updateDir / "Cards")); // nothing is written into the update folder
}

TEST_F(ArtBuildTest, KeepsFacesOfAnEqualBuildAndRedrawsForANewSeed)
{
    ASSERT_EQ(buildAll(options_), 0);
    const fs::path face = options_.facesDir / "102.png";
    const std::string original = bytesOf(face);
    // The marker is no valid picture, so its survival shows that the next build left the file
    // alone instead of drawing the same face again. The unnamed stream closes at the end of the
    // statement, so the text is on disk before that build starts.
    std::ofstream(face, std::ios::binary | std::ios::trunc) << "marker";
    ASSERT_EQ(buildAll(options_), 0);
    EXPECT_EQ(bytesOf(face), "marker");
    fs::remove(options_.facesDir / "101.png");
    ASSERT_EQ(buildAll(options_), 0);
    EXPECT_TRUE(readPng(options_.facesDir / "101.png").ok); // a missing face is drawn again
    // A new seed must replace the marker although the file exists. Comparing with the first
    // picture then shows that the seed changes the drawing itself, not just whether it is redone.
    options_.seed += 1;
    ASSERT_EQ(buildAll(options_), 0);
    EXPECT_TRUE(readPng(face).ok);
    EXPECT_NE(bytesOf(face), original);
}

TEST_F(ArtBuildTest, FailsWithALogLineWhenTheCatalogueIsMissing)
{
    // Only the players' database goes; info20.db stays, so a single missing file must be enough to
    // fail the build.
    fs::remove(options_.assetsDir / "players20.db");
    // Emptying the journal first means the line found below can only come from this build.
    tavrin::log::clearJournal();
    EXPECT_NE(buildAll(options_), 0);
    EXPECT_TRUE(tavrin::log::journalContains("ERROR:art: missing"));
}

TEST_F(ArtBuildTest, WritesTheContactSheet)
{
    // The contact sheet is optional and the other tests leave it unset. Its width is fixed, while
    // the height is checked only against a lower bound.
    options_.contactSheet = root_ / "assets" / "sheet.png";
    ASSERT_EQ(buildAll(options_), 0);
    const Png png = readPng(*options_.contactSheet);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 2400);
    EXPECT_GT(png.height, 2000);
}

// ------------------------------------------------------------ sounds

struct Wav {
    // The zeros double as the failure result: an unreadable file comes back with 0 bits and fails
    // the first assertion on it.
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};
// Accepts only the plain layout with a 44-byte header: the format chunk at byte 12, the data chunk
// at 36 and the samples from 44. A valid WAV file with extra chunks would be turned down.
Wav readWav(const fs::path& file)
{
    const std::string b = bytesOf(file);
    Wav w;
    // The size test comes first because the reads below index up to byte 43 without checking.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0)
        return w;
    // WAV numbers are stored low byte first. The casts to unsigned char matter where char is
    // signed: a byte of 0x80 or more would otherwise turn negative and spoil the result. The bytes
    // 0x44, 0xAC give 0xAC44, or 44100.
    auto u16 = [&](size_t o) { return static_cast<int>(static_cast<unsigned char>(b[o]) | static_cast<unsigned char>(b[o + 1]) << 8); };
    w.channels = u16(22);
    w.rate = u16(24) | u16(26) << 16;
    w.bits = u16(34);
    const size_t bytes = static_cast<size_t>(u16(40) | u16(42) << 16);
    // The declared length must match the file exactly, so a truncated file or trailing bytes also
    // give the empty result.
    if (b.compare(36, 4, "data") != 0 || 44 + bytes != b.size())
        return Wav{};
    // Two bytes make one sample, which holds for 16-bit audio only; the caller asserts the bit
    // depth before it uses the samples.
    w.samples.resize(bytes / 2);
    std::memcpy(w.samples.data(), b.data() + 44, bytes);
    return w;
}

TEST_F(ArtBuildTest, SoundsAreAudibleWavFilesAndTheMusicLoopsWithoutAClick)
{
    ASSERT_EQ(buildAll(options_), 0);
    const struct {
        const char* key;
        double minSeconds, maxSeconds;
    } sounds[] = {{"button", 0.03, 0.3}, {"player", 0.1, 1.0}, {"pack", 0.5, 3.0}, {"cheer", 2.0, 6.0},
                  {"music", 8.0, 60.0}};
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.key);
        const Wav w = readWav(options_.assetsDir / "Sounds" / (std::string(s.key) + ".wav"));
        ASSERT_EQ(w.bits, 16);
        ASSERT_GT(w.channels, 0);
        // The samples of all channels are interleaved in one list, so the count is divided by the
        // channels before the rate. For example, 88200 values in stereo at 44100 make one second.
        const double seconds = static_cast<double>(w.samples.size()) / w.channels / w.rate;
        EXPECT_GE(seconds, s.minSeconds);
        EXPECT_LE(seconds, s.maxSeconds);
        // Widening to int before taking the absolute value lets -32768 become 32768, which a
        // 16-bit number cannot hold. Either extreme of the range then fails the clipping check.
        int peak = 0;
        for (auto v : w.samples)
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 8000);   // clearly audible
        EXPECT_LT(peak, 32767);  // and not clipped flat
    }
    // Across the loop point the music moves no more than it does between neighbouring samples inside.
    const Wav m = readWav(options_.assetsDir / "Sounds/music.wav");
    // One frame holds a sample for each channel, so stepping by c stays on the first channel, the
    // only one compared. The loop above has already asserted that the music has channels, so the
    // division is valid.
    const size_t c = static_cast<size_t>(m.channels), n = m.samples.size() / c;
    int largestStep = 0;
    for (size_t i = 1; i < n; ++i)
        largestStep = std::max(largestStep, std::abs(m.samples[i * c] - m.samples[(i - 1) * c]));
    // When the track repeats, the last frame is followed by the first, and a large jump between
    // them would be heard as a click.
    const int wrapStep = std::abs(m.samples[0] - m.samples[(n - 1) * c]);
    EXPECT_LE(wrapStep, largestStep);
    // A fixed limit as well, because one rough step inside the music would make the comparison
    // above too easy to meet.
    EXPECT_LT(wrapStep, 3000);
}

// ------------------------------------------------------------ pieces

TEST(PngWriter, RoundTripsStraightAndTranslucentPixels)
{
    const fs::path file = fs::temp_directory_path() / ("png-" + std::to_string(std::random_device{}()) + ".png");
    Canvas canvas(7, 3);
    cairo_t* cr = canvas.cr();
    const double colours[][4] = {{1, 0, 0, 1}, {0, 1, 0, 0.5}, {0, 0, 1, 0.2}, {1, 1, 1, 0}, {0.3, 0.6, 0.9, 1}};
    // Paints five one-pixel columns; the last two of the seven keep whatever a new canvas starts
    // with and are compared as well.
    for (int i = 0; i < 5; ++i) {
        cairo_set_source_rgba(cr, colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
        // The source operator replaces the pixel, alpha included. The default would blend the
        // colour over what is there, and the fully transparent column would then paint nothing at
        // all.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, i, 0, 1, 3);
        cairo_fill(cr);
    }
    ASSERT_TRUE(canvas.savePng(file));
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(canvas.surface());
    const auto* original = cairo_image_surface_get_data(canvas.surface());
    const int stride = cairo_image_surface_get_stride(canvas.surface());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            std::uint32_t want;
            std::memcpy(&want, original + y * stride + 4 * x, 4);
            const std::uint32_t got = pixelAt(file, x, y);
            // Cairo keeps colours multiplied by alpha while PNG stores them straight. Converting
            // there and back rounds, so a channel may be off by one.
            for (int shift : {0, 8, 16, 24})
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 1)
                    << "pixel " << x << "," << y << " channel " << shift;
        }
    fs::remove(file);
}

TEST(FormationSlot, ParsesPositionsAndRejectsMalformedTexts)
{
    // A slot reads x:y:position, and each number must use up its whole field: "1x" is rejected
    // although it starts with a digit. A missing field or an empty position is rejected too.
    const struct {
        const char* text;
        bool ok;
        double x, y;
        const char* position;
    } cases[] = {{"0.5:-2:GK", true, 0.5, -2, "GK"}, {"10:20:CAM", true, 10, 20, "CAM"}, {"1:2:", false, 0, 0, ""},
                 {"1:GK", false, 0, 0, ""},          {"a:2:ST", false, 0, 0, ""},      {"1x:2:ST", false, 0, 0, ""},
                 {"", false, 0, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto slot = parseSlot(c.text);
        // This has to be an ASSERT, because the checks below dereference the result when a slot is
        // expected.
        ASSERT_EQ(slot.has_value(), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(slot->x, c.x);
            EXPECT_DOUBLE_EQ(slot->y, c.y);
            EXPECT_EQ(slot->position, c.position);
        }
    }
}

TEST(Initials, TakesFirstLettersOrTheStartOfASingleWord)
{
    // Several words give their first letters, three at most; a single word gives its first three
    // letters in capitals, and an empty name gives "?". The apostrophe splits words as well: "St.
    // Mary's Athletic Club" starts with St, Mary and s, which makes SMS before Athletic is
    // reached.
    const struct {
        const char* name;
        const char* initials;
    } cases[] = {{"Harbour City FC", "HCF"}, {"Valden Rovers", "VR"}, {"Legends", "LEG"},
                 {"St. Mary's Athletic Club", "SMS"}, {"", "?"}};
    for (const auto& c : cases)
        EXPECT_EQ(initialsOf(c.name), c.initials) << c.name;
}

} // namespace
