// Card views over a fixture catalogue and a packaged folder made by the
// test (tiny pictures, the real card templates), with faces from a local
// HTTP server: labels, colours, overlay, backgrounds and their fallbacks,
// flags and badges, face placement, the default face, downloads that end
// after their card is gone, and copyPlayer.
#include "cards/CardsSetup.h"
#include "cards/cardLoader.h"
#include "cards/FaceCache.h"
#include "cards/playerImageLoader.h"
#include "data/fixture/DataFixture.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/headless/Driver.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/SharePicture.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include "platform/sdl/OffscreenCanvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;
using data::fixture::Card;

// Makes an opaque grey 4 by 4 picture and returns it as PNG bytes, so the fixture and the face
// server need no picture files of their own.
std::string tinyPng(std::uint8_t shade) {
    RgbaPicture p(4, 4);
    // Pixels are four bytes each, so the index steps from pixel to pixel: the first three bytes
    // take the shade and the fourth, alpha, stays at 255.
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
        p.pixels[i] = p.pixels[i + 1] = p.pixels[i + 2] = shade;
        p.pixels[i + 3] = 255;
    }
    return encodePng(p);
}

// The stream is a temporary that closes at the end of its statement, so the bytes are on disk when
// the function returns. Missing parent folders are made first, since opening a stream does not
// create them.
void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Serves a small PNG for every face path; names starting with "missing"
// answer 404. Records the paths and User-agent headers it saw.
class FaceServer {
public:
    // Returns only once the server is listening, so a test can hand out the address, or stop the
    // server, straight after construction.
    FaceServer() {
        png_ = tinyPng(200);
        // One request a connection, so stopping never waits on idle
        // keep-alive connections.
        server_.set_keep_alive_max_count(1);
        // The handler runs on the server's own threads while the test thread reads the records and
        // changes the switches. The order of its checks matters: a request is recorded before any
        // delay or failure, so paths() counts requests that end in 503, 404 or 304 as well.
        server_.Get("/content/kampo20/img/players/(.*)",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        {
                            std::lock_guard lock(mutex_);
                            paths_.push_back(req.path);
                            agents_.push_back(req.get_header_value("User-agent"));
                        }
                        // rfind with position 0 can match only at the start, so this is a prefix
                        // test: "slow1.png" waits 300 ms, "f1.png" does not. The sleep is outside
                        // the lock, so other requests can still be recorded meanwhile.
                        if (req.matches[1].str().rfind("slow", 0) == 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        if (delayMs > 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
                        // Tested before the validators, so while this is set even a request that
                        // carries a known ETag gets 503 and no 304.
                        if (failing) {
                            res.status = 503;
                            return;
                        }
                        if (req.matches[1].str().rfind("missing", 0) == 0) {
                            res.status = 404;
                            return;
                        }
                        // All faces share the one tag "v1", so a match says only that the client
                        // kept an earlier answer and sent its tag back. The counter goes up here
                        // and nowhere else.
                        if (req.get_header_value("If-None-Match") == "\"v1\"") {
                            std::lock_guard lock(mutex_);
                            ++conditional_;
                            res.status = 304;
                            return;
                        }
                        res.set_header("ETag", "\"v1\"");
                        // The first 33 bytes of a PNG are the 8-byte signature and the 25-byte
                        // IHDR chunk (4 length, 4 type, 13 data, 4 checksum). A check of the
                        // header alone therefore passes, and the failure shows only on decoding.
                        if (req.matches[1].str().rfind("broken", 0) == 0) {
                            // A valid signature and header, then no image data.
                            std::string broken = png_.substr(0, 33) + std::string(64, '\x5a');
                            res.set_content(broken, "image/png");
                            return;
                        }
                        res.set_content(png_, "image/png");
                    });
        // The system picks a free port, so runs side by side do not collide. Binding comes before
        // the thread starts, which means port_ is already set and is not written again while the
        // server runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FaceServer() { stop(); }
    // May be called more than once: after the join the thread is no longer joinable, so the
    // destructor does nothing if a test has already stopped the server.
    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, so the caller can walk it while further requests are
    // being recorded.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::vector<std::string> agents() {
        std::lock_guard lock(mutex_);
        return agents_;
    }
    // Atomic because a test changes these while server threads read them. They apply to requests
    // that reach the check after the change, so a test can turn them on and off between bindings.
    std::atomic<int> delayMs{0};
    std::atomic<bool> failing{false};
    // Requests answered 304 from their validators.
    std::size_t conditional() {
        std::lock_guard lock(mutex_);
        return conditional_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::string png_;
    // Guards paths_, agents_ and conditional_, which the server's threads write and the test
    // thread reads. png_ needs no lock: it is set before the server starts and only read
    // afterwards.
    std::mutex mutex_;
    std::vector<std::string> paths_, agents_;
    std::size_t conditional_ = 0;
};

// Gives each test its own folder, catalogue and headless driver. Settings, the log journal, the
// packaged path and the asset and template caches are shared by the whole process, so the
// constructor sets them up and the destructor clears settings and caches for the next test.
struct CardFixture {
    fs::path dir;
    std::unique_ptr<Driver> driver;
    data::fixture::Catalogue catalogue = data::fixture::Catalogue::standard();

    CardFixture() {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        dir =
            fs::temp_directory_path() / ("tavrin-cards-" + std::to_string(std::random_device{}()));
        const fs::path packaged = dir / "assets";
        const std::string png = tinyPng(90);
        // The gaps in this list are what the fallback tests rely on: there is no small picture for
        // "gc", none at all for "zz", and only nations 1 and 14 and clubs 1 and 3 have pictures.
        // Adding one of the missing files would turn a fallback case into a normal one.
        for (const char* key :
             {"Cards/grFull", "Cards/grSmall", "Cards/gcFull", "Cards/giFull", "Cards/icFull",
              "Cards/tsFull", "Cards/rFull", "Cards/rSmall", "Nations/1", "Nations/14", "Clubs/1",
              "Clubs/3", "UI/defaultFace", "UI/defaultClub", "UI/glow", "UI/cardLineH",
              "UI/cardLineV", "UI/countBadge"})
            writeFile(packaged / (std::string(key) + ".png"), png);
        // The environment variable wins over the path built into the test, so the binary can also
        // run where the source tree lies elsewhere.
        const char* source = std::getenv("TAVRIN_SOURCE");
        const fs::path prefabs =
            fs::path(source ? source : TAVRIN_TEST_SOURCE_DIR) / "assets" / "prefabs";
        fs::create_directories(packaged / "prefabs");
        for (const char* name : {"FullCardPrefab.xml", "SmallCardPrefab.xml"})
            fs::copy_file(prefabs / name, packaged / "prefabs" / name,
                          fs::copy_options::overwrite_existing);
        // The caches are emptied after the path changes, so pictures and templates loaded from
        // another fixture's folder are not used again.
        paths::setPackaged(packaged);
        assets::clearCache();
        layout::clearTemplates();

        // A quality of the catalogue that has no card picture.
        catalogue.qualities.push_back({"zz", "Mystery", "1", "#11223344", "#445566", "#778899"});
        // Written after the extra quality is added and before the driver is given the folder, so
        // "zz" is part of the data the cards are bound from.
        catalogue.write(dir / "data");
        cards::registerControllers();
        DriverOptions o;
        o.dataDir = dir / "data";
        o.registerPackagedScenes = false;
        driver = std::make_unique<Driver>(o);
        Settings::global().set("imageServer", "http://127.0.0.1:9"); // nothing listens
        // Messages logged during set-up must not count in tests that look for an error in the
        // journal.
        log::clearJournal();
    }
    // The driver goes first, before settings, caches and files are taken away beneath it. Removal
    // uses the error_code form, because an exception thrown out of a destructor would end the
    // whole test run.
    ~CardFixture() {
        driver.reset();
        Settings::global().clear();
        layout::clearTemplates();
        assets::clearCache();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The new view hangs under the driver's root, so the reference is good until that view is
    // destroyed or the fixture ends. Calling it again adds another card and leaves earlier ones in
    // place.
    cardLoader& card(bool full) {
        View* v = layout::instantiate(full ? "Prefabs/FullCardPrefab" : "Prefabs/SmallCardPrefab",
                                      driver->root());
        return v->require<cardLoader>();
    }
    // Runs frames until every face download has ended (real time, since the
    // server answers in real time).
    bool settle(double seconds = 10.0) {
        // The limit is in real time and is separate from the driver's clock, which moves by
        // frame() and advance(). A steady clock keeps a change of the system time from cutting the
        // wait short or stretching it.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The frame runs before the count is read, so at least one frame passes even when
            // nothing is being downloaded.
            driver->frame();
            // The count covers all cards and not one in particular, so settle() also waits for
            // downloads whose card has been rebound or destroyed.
            if (playerImageLoader::pendingDownloads() == 0) {
                driver->advance(0.5); // fades
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Time ran out with downloads still open. Callers assert on the result, so a hang shows up
        // here and not as a puzzling wrong sprite later.
        return false;
    }
};

// Builds a player with id 7 and club 3, so with quality "gr" the card's key reads "7:gr". Tests
// vary just the quality, position and face.
data::PlayerRecord record(const std::string& quality, const std::string& position = "CM",
                          const std::string& face = "f1.png") {
    Card c;
    c.id = "7";
    c.quality = quality;
    c.name = "Tomas Ekwall";
    c.rating = 88;
    c.position = position;
    c.face = face;
    c.club = "3";
    data::PlayerRecord r = data::fixture::record(c);
    // Six different values, so an attribute shown in the wrong slot cannot pass unnoticed. Each is
    // stored both as a number and as its text.
    const char* stats[6] = {"91", "82", "73", "64", "55", "46"};
    for (int i = 0; i < 6; ++i)
        r.attributes[static_cast<std::size_t>(i)] = {data::parseInteger(stats[i]), stats[i]};
    return r;
}

// A missing picture and a picture without a sprite both give an empty string, so a comparison
// fails cleanly where a null pointer would crash.
std::string spriteName(Picture* p) {
    return p && p->sprite() ? p->sprite()->name() : "";
}

// The last case fixes that the match is case-sensitive: "GK" gets the goalkeeper labels, while
// "gk" gets the same six as an outfield player. The position text itself is shown as given.
TEST(CardLoader, FullCardLabelsFollowThePosition) {
    struct Case {
        const char* position;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"GK", {"DIV", "HAN", "KIC", "REF", "SPE", "POS"}},
        {"CB", {"PAC", "SHO", "PAS", "DRI", "DEF", "PHY"}},
        {"gk", {"PAC", "SHO", "PAS", "DRI", "DEF", "PHY"}},
    };
    CardFixture f;
    for (const auto& c : cases) {
        cardLoader& card = f.card(true);
        ASSERT_TRUE(card.setPlayer(record("gr", c.position)));
        const char* values[6] = {"91", "82", "73", "64", "55", "46"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(card.attributeLabel(i)->text(), c.labels[i]) << c.position;
            EXPECT_EQ(card.attributeValue(i)->text(), values[i]) << c.position;
        }
        EXPECT_EQ(card.view().get<Label>("Rating").text(), "88");
        EXPECT_EQ(card.view().get<Label>("Position").text(), c.position);
        EXPECT_EQ(card.view().get<Label>("Name").text(), "Tomas Ekwall");
        EXPECT_EQ(card.currentPlayerId, "7:gr");
        EXPECT_EQ(card.cardValue, 1000);
    }
}

// "gi" and "ts" show the Fader view; "gr", "gc" and "ic" hide it. A new card is made for each
// quality, so no state carries over from the case before.
TEST(CardLoader, OverlayIsHiddenOnPlainQualitiesOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"gr", false}, {"gc", false}, {"ic", false}, {"gi", true}, {"ts", true}};
    CardFixture f;
    for (const auto& [quality, shown] : cases) {
        cardLoader& card = f.card(true);
        ASSERT_TRUE(card.setPlayer(record(quality)));
        EXPECT_EQ(card.view().get("Fader").activeSelf(), shown) << quality;
    }
}

// Uses the "zz" quality because its three colours all differ: #11223344 when hidden, #445566 when
// visible and #778899 for lines. Mixing up any two of them fails the test.
TEST(CardLoader, TextsTakeTheHiddenOrTheVisibleColour) {
    CardFixture f;
    for (bool hidden : {true, false}) {
        cardLoader& card = f.card(true);
        ASSERT_TRUE(card.setPlayer(record("zz"), false, hidden));
        const Color want = *parseHtmlColor(hidden ? "#11223344" : "#445566");
        std::vector<Label*> texts = {&card.view().get<Label>("Rating"),
                                     &card.view().get<Label>("Position"),
                                     &card.view().get<Label>("Name")};
        for (int i = 0; i < 6; ++i) {
            texts.push_back(card.attributeValue(i));
            texts.push_back(card.attributeLabel(i));
        }
        for (Label* l : texts)
            EXPECT_EQ(l->color(), want) << l->view().fullPath() << " hidden=" << hidden;
        // Line pictures take the quality's line colour.
        card.view().get("Lines").forEach([&](View& v) {
            // The walk also meets views that carry no picture, and those are passed over.
            if (auto* p = v.component<Picture>()) {
                EXPECT_EQ(p->color(), *parseHtmlColor("#778899")) << v.name();
            }
        });
    }

    // A small card colours rating and position and has nothing else to touch.
    cardLoader& small = f.card(false);
    ASSERT_TRUE(small.setPlayer(record("zz"), false, true));
    EXPECT_EQ(small.view().get<Label>("Rating").color(), *parseHtmlColor("#11223344"));
    // find() gives null for a view that is not there, and so does attributeValue() on a small
    // card, so callers have to check before using either.
    EXPECT_EQ(small.view().find("Name"), nullptr);
    EXPECT_EQ(small.attributeValue(0), nullptr);
}

// The fallback depends on the card size as well as the quality: "gc" has a full picture but no
// small one, so its small card falls back to rSmall and logs an error. "zz" as a full card ends at
// rFull in the same way.
TEST(CardLoader, BackgroundByQualityWithFallback) {
    struct Case {
        const char* quality;
        bool full;
        const char* background;
        bool logged;
    };
    const Case cases[] = {
        {"gr", true, "grFull", false},
        {"gr", false, "grSmall", false},
        {"zz", true, "rFull", true},
        {"gc", false, "rSmall", true},
    };
    CardFixture f;
    for (const auto& c : cases) {
        // Cleared for every case, otherwise the error logged for "zz" would still be in the
        // journal when a later case is checked.
        log::clearJournal();
        cardLoader& card = f.card(c.full);
        ASSERT_TRUE(card.setPlayer(record(c.quality)));
        EXPECT_EQ(spriteName(card.view().component<Picture>()), c.background) << c.quality;
        EXPECT_EQ(log::journalContains("ERROR:CardNotFound"), c.logged) << c.quality;
    }

    // A quality the catalogue does not know cannot be bound.
    log::clearJournal();
    cardLoader& card = f.card(true);
    // Unlike a missing picture, an unknown quality makes the binding fail as a whole, and it does
    // so before any text is set: the rating stays empty.
    EXPECT_FALSE(card.setPlayer(record("qq")));
    EXPECT_TRUE(log::journalContains("ERROR:PlayerClassNotFound:qq"));
    EXPECT_EQ(card.view().get<Label>("Rating").text(), "");
}

// Flag and badge fall back separately: nation 4242 shows flag 1 while club 3 keeps its own badge,
// and club 777 shows badge 1 beside flag 14. Each failure logs its own error, and the binding
// still succeeds.
TEST(PlayerImageLoader, FlagAndBadgeFallBackToIdOne) {
    struct Case {
        const char* nation;
        const char* club;
        const char* flag;
        const char* badge;
        bool nationLogged, clubLogged;
    };
    const Case cases[] = {
        {"14", "3", "14", "3", false, false},
        {"4242", "3", "1", "3", true, false},
        {"14", "777", "14", "1", false, true},
        {"../Cards/grFull", "3", "1", "3", true, false}, // never a path out of Nations/
    };
    CardFixture f;
    for (const auto& c : cases) {
        log::clearJournal();
        data::PlayerRecord r = record("gr");
        r.nation = c.nation;
        r.club = c.club;
        cardLoader& card = f.card(true);
        ASSERT_TRUE(card.setPlayer(r));
        EXPECT_EQ(spriteName(card.images().flag()), c.flag) << c.nation;
        EXPECT_EQ(spriteName(card.images().badge()), c.badge) << c.club;
        EXPECT_EQ(log::journalContains("ERROR:NationNotFound"), c.nationLogged) << c.nation;
        EXPECT_EQ(log::journalContains("ERROR:ClubNotFound"), c.clubLogged) << c.club;
        // The flag fades in on the driver's clock, and 0.4 seconds is enough for it to become
        // fully opaque.
        f.driver->advance(0.4);
        EXPECT_FLOAT_EQ(card.images().flag()->color().a, 1.f);
    }
}

// Placement depends on two things, the card size and whether the face name starts with a
// lower-case p. On a full card "p12.png" is 485 by 567 at scale 0.55, while "f12.png" is 180 by
// 180 at scale 1.1.
TEST(PlayerImageLoader, FacePlacementByCardTypeAndFaceName) {
    struct Case {
        bool full;
        const char* face;
        Vec2 position, size;
        float scale;
    };
    const Case cases[] = {
        {true, "p12.png", {0, 24}, {485, 567}, 0.55f},
        {true, "f12.png", {30, 87}, {180, 180}, 1.1f},
        {false, "p12.png", {0, -44}, {235, 279}, 1.1f},
        {false, "f12.png", {30, 10}, {180, 180}, 1.1f},
        {true, "P12.png", {30, 87}, {180, 180}, 1.1f}, // only a lower-case p is a large face
    };
    CardFixture f;
    FaceServer server;
    Settings::global().set("imageServer", server.address());
    std::vector<cardLoader*> cards;
    for (const auto& c : cases) {
        cards.push_back(&f.card(c.full));
        ASSERT_TRUE(cards.back()->setPlayer(record("gr", "CM", c.face)));
    }
    // The second argument asks for images not to be shown. This card is bound along with the
    // others so that one settle() covers them all.
    cardLoader& hidden = f.card(true);
    ASSERT_TRUE(hidden.setPlayer(record("gr", "CM", "p13.png"), true));
    ASSERT_TRUE(f.settle());

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        Picture* face = cards[i]->images().face();
        View& v = face->view();
        EXPECT_EQ(spriteName(face), c.face);
        EXPECT_EQ(v.localPosition(), c.position) << c.face << " full=" << c.full;
        EXPECT_EQ(v.size(), c.size) << c.face << " full=" << c.full;
        EXPECT_FLOAT_EQ(v.localScale().x, c.scale) << c.face;
        EXPECT_FLOAT_EQ(v.localScale().y, c.scale) << c.face;
        EXPECT_FLOAT_EQ(face->color().a, 1.f) << c.face;
    }
    // dontShowImages: loaded and placed, but still transparent.
    EXPECT_EQ(spriteName(hidden.images().face()), "p13.png");
    EXPECT_EQ(hidden.images().face()->view().size(), Vec2(485, 567));
    EXPECT_FLOAT_EQ(hidden.images().face()->color().a, 0.f);

    auto paths = server.paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/content/kampo20/img/players/p12.png"),
              paths.end());
    for (const auto& agent : server.agents())
        EXPECT_EQ(agent, "Mozilla/5.0");
}

// The default face takes the placement of a small face whatever the name asked for: "p5.png" on a
// full card ends at (30, 87) and 180 by 180, not at the large size its p would give.
TEST(PlayerImageLoader, DefaultFaceWhenTheFaceCannotBeHad) {
    struct Case {
        const char* what;
        bool serverUp;
        const char* face;
        bool full;
        Vec2 position;
    };
    const Case cases[] = {
        {"server stopped, full card", false, "p5.png", true, {30, 87}},
        {"server stopped, small card", false, "p5.png", false, {30, 10}},
        {"face missing on the server", true, "missing5.png", true, {30, 87}},
        {"face text names no file", true, "..", false, {30, 10}},
        {"face with a picture header that does not decode", true, "broken5.png", true, {30, 87}},
    };
    // The renderer answers whether a picture decodes, as in the game.
    sdl::OffscreenCanvas canvas;
    ASSERT_TRUE(canvas.ok());
    for (const auto& c : cases) {
        CardFixture f;
        FaceServer server;
        Settings::global().set("imageServer", server.address());
        if (!c.serverUp)
            server.stop();
        cardLoader& card = f.card(c.full);
        // Binding succeeds even when the face cannot be had, since the download ends later and its
        // failure changes only the picture.
        ASSERT_TRUE(card.setPlayer(record("gr", "CM", c.face)));
        ASSERT_TRUE(f.settle()) << c.what;
        Picture* face = card.images().face();
        EXPECT_EQ(spriteName(face), "defaultFace") << c.what;
        EXPECT_EQ(face->view().localPosition(), c.position) << c.what;
        EXPECT_EQ(face->view().size(), Vec2(180, 180)) << c.what;
        EXPECT_FLOAT_EQ(face->view().localScale().x, 1.1f) << c.what;
        EXPECT_FLOAT_EQ(face->color().a, 1.f) << c.what;
    }
}

TEST(PlayerImageLoader, DownloadEndingAfterItsCardIsDestroyedTouchesNothing) {
    CardFixture f;
    FaceServer server;
    // Long enough for both downloads to be still open when the first card is destroyed. Without
    // the delay they might end first, and the test would check nothing.
    server.delayMs = 200;
    Settings::global().set("imageServer", server.address());
    cardLoader& card = f.card(true);
    ASSERT_TRUE(card.setPlayer(record("gr", "CM", "f9.png")));
    cardLoader& other = f.card(true);
    ASSERT_TRUE(other.setPlayer(record("gr", "CM", "f10.png")));
    card.view().destroy();
    f.driver->frame();
    EXPECT_EQ(playerImageLoader::pendingDownloads(), 2); // kept alive by the screen
    ASSERT_TRUE(f.settle());
    // The download of the destroyed card was not called off: both requests reached the server, and
    // the other card still got its own face.
    EXPECT_EQ(server.paths().size(), 2u);
    EXPECT_EQ(spriteName(other.images().face()), "f10.png");
}

// Covers three copies: from a card whose face is loaded, from one whose face has just failed, and
// from that same one once the retry time has passed. The server's request count tells them apart.
TEST(CardLoader, CopyPlayerReusesALoadedFaceAndDownloadsOtherwise) {
    CardFixture f;
    FaceServer server;
    Settings::global().set("imageServer", server.address());
    cardLoader& loaded = f.card(false);
    ASSERT_TRUE(loaded.setPlayer(record("gr", "GK", "p21.png")));
    cardLoader& unloaded = f.card(false);
    ASSERT_TRUE(unloaded.setPlayer(record("gr", "CM", "missing21.png")));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(spriteName(unloaded.images().face()), "defaultFace");
    // The base count, taken after both source cards have settled. Later checks compare with it, so
    // they see only requests caused by copying.
    const std::size_t requests = server.paths().size();

    // The database is out of reach: copyPlayer must not need it.
    fs::rename(f.dir / "data" / "info20.db", f.dir / "data" / "info20.moved");

    // A small template copied to as a full card: the background and face placement follow the flag
    // passed to copyPlayer, while the texts available are still those of the template.
    cardLoader& zoom = f.card(false);
    zoom.copyPlayer(loaded, true);
    EXPECT_TRUE(zoom.isFullCard);
    // The same sprite object, not just the same name, and it is there before any frame has run, so
    // nothing was loaded again.
    EXPECT_EQ(zoom.images().face()->sprite(), loaded.images().face()->sprite());
    EXPECT_EQ(zoom.images().face()->view().size(), Vec2(485, 567)); // full-card large face
    EXPECT_EQ(spriteName(zoom.view().component<Picture>()), "grFull");
    EXPECT_EQ(zoom.attributeLabel(0), nullptr); // a small template has no attribute texts
    EXPECT_EQ(zoom.view().get<Label>("Position").text(), "GK");
    EXPECT_EQ(zoom.currentPlayer, loaded.currentPlayer);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(server.paths().size(), requests);
    EXPECT_FLOAT_EQ(zoom.images().face()->color().a, 1.f);

    // A face that failed a moment ago is not asked for at every view.
    cardLoader& zoom2 = f.card(true);
    zoom2.copyPlayer(unloaded, true);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(server.paths().size(), requests);
    EXPECT_EQ(spriteName(zoom2.images().face()), "defaultFace");
    EXPECT_EQ(zoom2.view().get<Label>("Pace/Label").text(), "PAC");
    EXPECT_EQ(spriteName(zoom2.images().flag()), spriteName(unloaded.images().flag()));
    // Later it is.
    f.driver->advance(FaceCache::kRetryAfter);
    cardLoader& zoom3 = f.card(true);
    zoom3.copyPlayer(unloaded, true);
    ASSERT_TRUE(f.settle());
    // Exactly one more request: once kRetryAfter has passed on the driver's clock, a failed face
    // may be asked for again.
    EXPECT_EQ(server.paths().size(), requests + 1);
}

// A screen that shows the same cards again and again asks for each face
// once a start; the next start asks with the kept copy's validators and
// uses the copy on a 304.
TEST(FaceCache, EachFaceIsAskedForOnceAStartAndRevalidatedAtTheNext) {
    CardFixture f;
    FaceServer server;
    Settings::global().set("imageServer", server.address());
    // The cache is shared by the whole process, so a new start is needed to keep earlier tests
    // from affecting the counts below.
    FaceCache::global().newStart();
    const char* faces[] = {"a1.png", "p2.png", "a3.png"};
    for (int view = 0; view < 4; ++view) {
        // Full and small cards take turns from view to view, so the count also shows that both
        // sizes share one fetched face.
        for (const char* face : faces) {
            cardLoader& c = f.card(view % 2 == 0);
            ASSERT_TRUE(c.setPlayer(record("gr", "CM", face)));
        }
        // Several cards of one face at once share one request.
        cardLoader& twin = f.card(false);
        ASSERT_TRUE(twin.setPlayer(record("gr", "CM", "a1.png")));
        ASSERT_TRUE(f.settle());
        EXPECT_NE(spriteName(twin.images().face()), "defaultFace");
    }
    // Four views of three cards and a twin make 16 bindings, yet just three requests, one for each
    // name.
    EXPECT_EQ(server.paths().size(), 3u) << "one request per face in the whole start";
    EXPECT_EQ(server.conditional(), 0u);

    FaceCache::global().newStart();
    for (int view = 0; view < 3; ++view) {
        for (const char* face : faces) {
            cardLoader& c = f.card(true);
            ASSERT_TRUE(c.setPlayer(record("gr", "CM", face)));
            ASSERT_TRUE(f.settle());
            EXPECT_NE(spriteName(c.images().face()), "defaultFace") << face;
        }
    }
    // Nine more bindings add three requests, making six. All three new ones were answered 304, so
    // the pictures shown came from the kept copies.
    EXPECT_EQ(server.paths().size(), 6u) << "once more in the next start";
    EXPECT_EQ(server.conditional(), 3u) << "each with the kept copy's validators, answered 304";
}

// A new start while a face kept in memory is being asked for again: the
// answer lands on an entry the cache has forgotten, and must leave the
// cache's list of faces in memory alone.
TEST(FaceCache, AnAnswerAfterANewStartTouchesOnlyItsOwnEntry) {
    // The steps have to come in this order: fetch and keep the face, start anew, fail a request so
    // the kept copy is held in memory, wait out the retry time, ask again with a slow answer, and
    // start anew before that answer arrives.
    CardFixture f;
    FaceServer server;
    Settings::global().set("imageServer", server.address());
    FaceCache::global().newStart();
    ASSERT_TRUE(f.card(true).setPlayer(record("gr", "CM", "k1.png")));
    ASSERT_TRUE(f.settle(30.0)); // fetched and kept on disk
    FaceCache::global().newStart();
    server.failing = true;
    ASSERT_TRUE(f.card(true).setPlayer(record("gr", "CM", "k1.png")));
    ASSERT_TRUE(f.settle(30.0)); // the request failed: the kept copy is shown and held in memory
    // Without this wait the failure would still be recent and the next binding would send no
    // request, leaving no late answer to test.
    f.driver->advance(FaceCache::kRetryAfter);
    server.failing = false;
    server.delayMs = 300;
    cardLoader& again = f.card(true);
    ASSERT_TRUE(again.setPlayer(record("gr", "CM", "k1.png"))); // asked again, answered late
    // The server holds its answer for 300 ms, so the request is still open after this frame when
    // the next start begins.
    f.driver->frame();
    FaceCache::global().newStart();
    ASSERT_TRUE(f.settle(30.0));
    server.delayMs = 0;
    // The cache still works: many faces through it, the first ones dropped
    // from memory as more come.
    for (int i = 0; i < static_cast<int>(FaceCache::kMemoryFaces) + 4; ++i)
        ASSERT_TRUE(f.card(false).setPlayer(record("gr", "CM", "m" + std::to_string(i) + ".png")));
    // The loop asked for four more names than kMemoryFaces, so the faces in memory have to make
    // room, which uses the list that the late answer must not have damaged.
    ASSERT_TRUE(f.settle(60.0));
    cardLoader& last = f.card(true);
    ASSERT_TRUE(last.setPlayer(record("gr", "CM", "k1.png")));
    ASSERT_TRUE(f.settle(30.0));
    EXPECT_NE(spriteName(last.images().face()), "defaultFace");
}

TEST(CardLoader, BindsByPlayerKeyFromCatalogueAndClub) {
    CardFixture f;
    {
        // The club's row is written and the database closed inside its own block, before any card
        // reads it.
        data::dbAccess db;
        db.OpenDB("saved20.db");
        db.InsertIntoPlayerSave(record("gc"));
        db.CloseDB();
    }
    cardLoader& catalogueCard = f.card(true);
    // Keys have the form id:quality. This one is looked up in the catalogue, while
    // setSavedPlayerFromId below looks in the club's saved players, where only "7:gc" was put.
    ASSERT_TRUE(catalogueCard.setPlayerFromId("3:gr"));
    EXPECT_EQ(catalogueCard.Name, "Lenn Varga");
    EXPECT_EQ(catalogueCard.currentPlayerId, "3:gr");

    cardLoader& clubCard = f.card(true);
    ASSERT_TRUE(clubCard.setSavedPlayerFromId("7:gc"));
    EXPECT_EQ(clubCard.Name, "Tomas Ekwall");
    EXPECT_FALSE(clubCard.currentPlayer->isNull(data::PlayerRecord::Count)) << "the club's row, with its count";

    // A key that names no card binds nothing and says so.
    log::clearJournal();
    cardLoader& none = f.card(true);
    // Both lookups fail on the same card, one for each source, and each logs the key it could not
    // find. The card stays unbound, with no text and a null currentPlayer.
    EXPECT_FALSE(none.setPlayerFromId("999:gr"));
    EXPECT_FALSE(none.setSavedPlayerFromId("8:gc"));
    EXPECT_TRUE(log::journalContains("ERROR:PlayerNotFound:999:gr"));
    EXPECT_TRUE(log::journalContains("ERROR:PlayerNotFound:8:gc"));
    EXPECT_EQ(none.view().get<Label>("Name").text(), "");
    EXPECT_EQ(none.currentPlayer, nullptr);
}

// Two ways to replace a binding while its download is open: binding again, and copying from
// another card. In both, the older and slower answer comes in last and must not win.
TEST(PlayerImageLoader, ALateDownloadDoesNotReplaceTheFaceOfANewerBinding) {
    CardFixture f;
    FaceServer server;
    Settings::global().set("imageServer", server.address());
    cardLoader& source = f.card(false);
    ASSERT_TRUE(source.setPlayer(record("gr", "CM", "f31.png")));
    // The source's face has to be loaded before the copy, so that copyPlayer can reuse it at once
    // while "slow2.png" is still on its way.
    ASSERT_TRUE(f.settle());

    cardLoader& rebound = f.card(true);
    ASSERT_TRUE(rebound.setPlayer(record("gr", "CM", "slow1.png")));
    ASSERT_TRUE(rebound.setPlayer(record("gr", "CM", "f32.png")));
    cardLoader& copied = f.card(true);
    ASSERT_TRUE(copied.setPlayer(record("gr", "CM", "slow2.png")));
    copied.copyPlayer(source, true);
    // Waits for the slow downloads too, so by the checks below the late answers have already come
    // in.
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(spriteName(rebound.images().face()), "f32.png");
    EXPECT_EQ(spriteName(copied.images().face()), "f31.png");
    // The source is a small card, where this face sits at (30, 10). The copy was made as a full
    // card, so it is placed anew and does not inherit the position.
    EXPECT_EQ(copied.images().face()->view().localPosition(), Vec2(30, 87));
}

// Binding a player alone leaves the badge hidden; setCount() both fills in the text and shows it.
TEST(CardLoader, CountBadgeStaysHiddenUntilSet) {
    CardFixture f;
    cardLoader& card = f.card(false);
    ASSERT_TRUE(card.setPlayer(record("gr")));
    EXPECT_FALSE(card.view().get("Count").activeSelf());
    card.setCount("3");
    EXPECT_TRUE(card.view().get("Count").activeSelf());
    EXPECT_EQ(card.view().get<Label>("Count/Text").text(), "3");
}

TEST(PlayerImageLoader, FaceAddressKeepsTheFaceInsideTheFacePath) {
    Settings::global().set("imageServer", "http://faces.test/");
    // The setting ends in a slash, yet the address has a single one at the join.
    EXPECT_EQ(playerImageLoader::faceAddress("p1.png"),
              "http://faces.test/content/kampo20/img/players/p1.png");
    // Escaping the slash keeps the name a single path segment: "/" becomes %2F, the space %20 and
    // "?" %3F, while the dots stay as they are.
    EXPECT_EQ(playerImageLoader::faceAddress("../a b?.png"),
              "http://faces.test/content/kampo20/img/players/..%2Fa%20b%3F.png");
    // A bare ".." has nothing to escape and would still mean the parent folder, so it gives an
    // empty address, as an empty name does.
    EXPECT_EQ(playerImageLoader::faceAddress(".."), "");
    EXPECT_EQ(playerImageLoader::faceAddress(""), "");
    // There is no fixture here to clear the settings, so the test does it, and then checks the
    // address used when no server is set.
    Settings::global().clear();
    EXPECT_EQ(playerImageLoader::faceAddress("x.png"),
              "http://127.0.0.1:8081/content/kampo20/img/players/x.png");
}

} // namespace
} // namespace tavrin::test
