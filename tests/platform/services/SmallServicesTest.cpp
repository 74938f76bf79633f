// Texts, alerts, adverts, browser and the share sheet with its scaler.
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/services/Adverts.h"
#include "platform/services/Alerts.h"
#include "platform/services/Browser.h"
#include "platform/services/Preferences.h"
#include "platform/services/SharePicture.h"
#include "platform/services/Texts.h"

#include <algorithm>
#include <cairo.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tavrin {
namespace {
namespace fs = std::filesystem;

// The process id in the name keeps test programs running at the same time apart. A second call
// with the same tag in one process empties the first caller's folder, so each test passes its own
// tag. The caller removes the folder when done.
fs::path tempDir(const std::string& tag) {
    fs::path dir = fs::temp_directory_path() / ("tavrin-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Counts journal lines, not occurrences: a line holding the fragment twice still counts once. The
// journal is shared by the process, so a test clears it before relying on a count.
std::size_t journalCount(std::string_view fragment) {
    auto lines = log::journal();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(fragment) != std::string::npos;
    }));
}

// ---- texts -------------------------------------------------------------------

TEST(Texts, KeysPlaceholdersAndMissingKeys) {
    const fs::path dir = tempDir("texts");
    fs::create_directories(dir / "texts");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before loadLanguage reads it.
    std::ofstream(dir / "texts" / "en.json")
        << R"({"matchgoal": "GOAL! {0} scores", "Score": "Score", "rewards": "rewards",
               "coins": "{0:0,0} coins for {1}", "broken": 5})";
    log::setEcho(false);
    log::clearJournal();
    Texts texts;
    ASSERT_TRUE(texts.loadLanguage(dir, "en"));
    EXPECT_EQ(texts.get("Score"), "Score");
    EXPECT_EQ(texts.format("matchgoal", "Okafor"), "GOAL! Okafor scores");
    // The 0,0 format groups the digits, so 15000 becomes 15,000, while the plain {1} is filled
    // with the text as given.
    EXPECT_EQ(texts.format("coins", 15000, "you"), "15,000 coins for you");
    EXPECT_EQ(texts.format("matchgoal"), "GOAL! {0} scores") << "no argument leaves it";
    EXPECT_TRUE(log::journalContains("broken")) << "a value that is not text is reported";

    // A missing key comes back as its own text. It is asked for twice because the report must
    // appear once only, however often a screen looks the key up.
    EXPECT_EQ(texts.get("no such key"), "no such key");
    EXPECT_EQ(texts.get("no such key"), "no such key");
    EXPECT_EQ(journalCount("missing text: no such key"), 1u);

    // The folder holds only en.json, so loading French has to return false.
    EXPECT_FALSE(texts.loadLanguage(dir, "fr"));
    fs::remove_all(dir);
}

// English is the base of every language: a key the language lacks shows in
// English and is reported once; the choice is kept and a listener told.
TEST(Texts, LanguagesFallBackToEnglishAndAreKeptWhenChosen) {
    const fs::path dir = tempDir("texts-languages");
    fs::create_directories(dir / "texts");
    // "only english" is left out of de.json on purpose, so looking it up in German has to reach
    // the English table.
    std::ofstream(dir / "texts" / "en.json") << R"({"settings": "Settings", "only english": "Only English"})";
    std::ofstream(dir / "texts" / "de.json") << R"({"settings": "Einstellungen"})";
    log::setEcho(false);
    log::clearJournal();
    Texts texts;
    ASSERT_TRUE(texts.loadLanguage(dir, "de"));
    EXPECT_EQ(texts.language(), "de");
    EXPECT_EQ(texts.get("settings"), "Einstellungen");
    EXPECT_EQ(texts.get("only english"), "Only English");
    EXPECT_EQ(texts.get("only english"), "Only English");
    // Two lookups leave one journal line and one entry in untranslated(): repeats are not reported
    // again.
    EXPECT_EQ(journalCount("untranslated text (de): only english"), 1u);
    EXPECT_EQ(texts.untranslated().size(), 1u);
    EXPECT_FALSE(texts.loadLanguage(dir, "es")) << "es.json is missing";
    // The failed Spanish load does not leave German in place. "settings" now shows the English
    // text, not "Einstellungen".
    EXPECT_EQ(texts.get("settings"), "Settings");

    struct Case {
        const char* locale;
        const char* language;
    };
    // The language is the part before "_", "-", "." or "@", compared without regard to case:
    // "de_DE.UTF-8" gives "de" and "ES" gives "es". French, "C" and an empty locale come out as
    // English.
    for (const Case& c : {Case{"de_DE.UTF-8", "de"}, Case{"es-MX", "es"}, Case{"ES", "es"}, Case{"fr_FR", "en"},
                          Case{"C", "en"}, Case{"", "en"}, Case{"de@euro", "de"}})
        EXPECT_EQ(Texts::languageOfLocale(c.locale), c.language) << c.locale;

    // The start keeps what was chosen; a first start on a scripted run is
    // English; a shipped override wins and is kept; an unknown one is not.
    MemoryPreferences prefs;
    // With nothing stored and no override, English is chosen and also written to the preferences.
    Texts::startLanguage(prefs, "", false);
    EXPECT_EQ(prefs.getString("language"), "en");
    // "en" is already stored here, so this shows the override beating a kept choice. The global
    // Texts object switches along with the preference.
    Texts::startLanguage(prefs, "es", false);
    EXPECT_EQ(prefs.getString("language"), "es");
    EXPECT_EQ(Texts::global().language(), "es");
    Texts::startLanguage(prefs, "xx", true);
    EXPECT_EQ(prefs.getString("language"), "es");
    int told = 0;
    // The listener captures a local counter by reference, so it must be removed before the test
    // ends; the global Texts would otherwise call into a dead stack frame.
    const int id = Texts::addListener([&] { ++told; });
    // A refused language must not reach the listener: after this call and the accepted one below,
    // the counter stands at 1.
    EXPECT_FALSE(Texts::setLanguage(prefs, "fr"));
    EXPECT_TRUE(Texts::setLanguage(prefs, "de"));
    EXPECT_EQ(prefs.getString("language"), "de");
    // Setting the language also changes the number locale of the whole process, so German brings
    // "." as the group separator.
    EXPECT_EQ(numberLocale().groupSeparator, ".");
    EXPECT_EQ(told, 1);
    Texts::removeListener(id);
    // Going back to English does two jobs: it shows that the removed listener stays silent, and it
    // restores the comma that tests with grouped numbers expect.
    EXPECT_TRUE(Texts::setLanguage(prefs, "en"));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(numberLocale().groupSeparator, ",");
    fs::remove_all(dir);
}

// ---- alerts ------------------------------------------------------------------

TEST(Alerts, QueuedAlertsAppearOneAtATimeInOrder) {
    HeadlessAlerts alerts;
    std::vector<std::string> journal;
    std::vector<std::string> closed;
    alerts.setJournal([&](const std::string& line) { journal.push_back(line); });

    alerts.show("Alert", "first", [&] {
        closed.push_back("first");
        // Raised from a close callback: waits behind the ones already queued.
        alerts.show("Alert", "raised on close", [&] { closed.push_back("raised"); });
    });
    alerts.show("Alert", "second", [&] { closed.push_back("second"); });
    // The journal gets a line when an alert appears, not when it is queued, so the second alert is
    // not there yet.
    EXPECT_EQ(journal, std::vector<std::string>{"alert: Alert | first"});
    // The count takes in the alert on screen: one showing and one waiting make two.
    EXPECT_EQ(alerts.pending(), 2u);

    // Closing runs the first alert's callback, which queues another, and "second" must still come
    // next.
    EXPECT_TRUE(alerts.closeCurrent());
    ASSERT_NE(alerts.current(), nullptr);
    EXPECT_EQ(alerts.current()->message, "second");
    EXPECT_TRUE(alerts.closeCurrent());
    EXPECT_TRUE(alerts.closeCurrent());
    // Three alerts were shown in total, so the fourth close finds nothing and returns false. Loops
    // that drain the queue rely on this.
    EXPECT_FALSE(alerts.closeCurrent());
    EXPECT_FALSE(alerts.showing());

    EXPECT_EQ(closed, (std::vector<std::string>{"first", "second", "raised"}));
    EXPECT_EQ(journal, (std::vector<std::string>{"alert: Alert | first", "alert: Alert | second",
                                                 "alert: Alert | raised on close"}));
}

// ---- adverts -----------------------------------------------------------------

TEST(AdvertSession, ClosingRulesOverTime) {
    struct Case {
        AdvertKind kind;
        double elapsed;
        bool canClose;
        int secondsLeft;
        AdvertOutcome outcome;
    };
    // An interstitial is locked for 2 seconds; a rewarded advert can be closed at once but counts
    // as completed only from 5 seconds on. Seconds left round up: at 1.99 the remaining 0.01 shows
    // as 1, and at 4.2 the remaining 0.8 also shows as 1.
    const Case cases[] = {
        {AdvertKind::Interstitial, 0.0, false, 2, AdvertOutcome::Skipped},
        {AdvertKind::Interstitial, 1.99, false, 1, AdvertOutcome::Skipped},
        {AdvertKind::Interstitial, 2.0, true, 0, AdvertOutcome::Skipped},
        {AdvertKind::Rewarded, 0.0, true, 5, AdvertOutcome::Skipped},
        {AdvertKind::Rewarded, 4.2, true, 1, AdvertOutcome::Skipped},
        {AdvertKind::Rewarded, 5.0, true, 0, AdvertOutcome::Completed},
        {AdvertKind::Rewarded, 60.0, true, 0, AdvertOutcome::Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " at " + std::to_string(c.elapsed));
        // The session starts at 10 instead of 0, so a rule that used the clock itself and not the
        // time since the start would fail here.
        AdvertSession session(c.kind, 10.0);
        EXPECT_EQ(session.canClose(10.0 + c.elapsed), c.canClose);
        EXPECT_EQ(session.secondsLeft(10.0 + c.elapsed), c.secondsLeft);
        // Outcomes are compared for rewarded adverts only; the outcome given in the interstitial
        // rows is never read.
        if (c.kind == AdvertKind::Rewarded) {
            EXPECT_EQ(session.outcomeAt(10.0 + c.elapsed), c.outcome);
        }
    }
}

TEST(HeadlessAdverts, ReadinessOutcomesAndTheOffSetting) {
    HeadlessAdverts adverts;
    std::vector<AdvertOutcome> outcomes;
    const int id = adverts.addRewardedListener(
        [&](AdvertOutcome o, const std::string&, const std::string&) { outcomes.push_back(o); });

    adverts.setRewardedOutcome(AdvertOutcome::Skipped);
    ASSERT_TRUE(adverts.showRewarded());
    EXPECT_TRUE(outcomes.empty()) << "outcomes arrive between frames";
    // Showing only schedules the outcome, and poll delivers it. The same holds for the close
    // callback of the interstitial below.
    adverts.poll(0);
    EXPECT_EQ(outcomes, std::vector<AdvertOutcome>{AdvertOutcome::Skipped});

    // Readiness is kept per kind: with rewarded adverts not ready, an interstitial can still be
    // shown.
    adverts.setReady(AdvertKind::Rewarded, false);
    EXPECT_FALSE(adverts.showRewarded());
    bool closed = false;
    EXPECT_TRUE(adverts.showInterstitial([&] { closed = true; }));
    adverts.poll(0);
    EXPECT_TRUE(closed);

    adverts.removeRewardedListener(id);
    // Readiness and outcome are set up again so that the advert really runs. A listener still
    // attached would add a second entry.
    adverts.setReady(AdvertKind::Rewarded, true);
    adverts.setRewardedOutcome(AdvertOutcome::Completed);
    adverts.showRewarded();
    adverts.poll(0);
    EXPECT_EQ(outcomes.size(), 1u) << "a removed listener hears nothing";

    // The setting is global to the process and outranks the readiness set above, so it has to be
    // put back before the test ends.
    Settings::global().set("advertsOff", true);
    for (AdvertKind kind : {AdvertKind::Banner, AdvertKind::Interstitial, AdvertKind::Rewarded}) {
        EXPECT_FALSE(adverts.ready(kind));
    }
    EXPECT_FALSE(adverts.showInterstitial());
    adverts.showBanner();
    EXPECT_FALSE(adverts.bannerShowing());
    Settings::global().set("advertsOff", false);
    // The banner is asked for again, since the earlier request was made while adverts were off.
    adverts.showBanner();
    EXPECT_TRUE(adverts.bannerShowing());
}

// ---- browser -----------------------------------------------------------------

TEST(Browser, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* address;
        bool accepted;
    };
    // An accepted address has an http or https scheme in either letter case, something after the
    // slashes and no space.
    const Case cases[] = {
        {"https://example.org/privacy", true}, {"HTTP://127.0.0.1:8080/store", true},
        {"file:///etc/passwd", false},         {"javascript:alert(1)", false},
        {"https://", false},                   {"https://a.b/x y", false},
        {"", false},
    };
    RecordingBrowser browser;
    log::setEcho(false);
    for (const Case& c : cases) {
        EXPECT_EQ(browser.open(c.address), c.accepted) << c.address;
    }
    // Only accepted addresses are recorded, in order and unchanged: the capitals in "HTTP" stay.
    EXPECT_EQ(browser.opened(),
              (std::vector<std::string>{"https://example.org/privacy", "HTTP://127.0.0.1:8080/store"}));
}

// ---- pictures ----------------------------------------------------------------

RgbaPicture row(std::initializer_list<std::array<std::uint8_t, 4>> pixels) {
    RgbaPicture p(static_cast<int>(pixels.size()), 1);
    int x = 0;
    for (const auto& px : pixels) {
        std::copy(px.begin(), px.end(), p.at(x++, 0));
    }
    return p;
}

// Values come out row by row, so pixel (x, y) is at index y * width + x.
std::vector<int> channel(const RgbaPicture& p, int c) {
    std::vector<int> out;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            out.push_back(p.at(x, y)[c]);
        }
    }
    return out;
}

TEST(ScaleBilinear, SamplesAtPixelCentres) {
    const auto ramp = row({{0, 0, 0, 255}, {255, 255, 255, 255}});
    // Target pixel x samples the source at (x + 0.5) * 2 / 4 - 0.5, giving -0.25, 0.25, 0.75 and
    // 1.25. The ends are held to the edge pixels, and the middle two give 63.75 and 191.25,
    // rounded to 64 and 191.
    EXPECT_EQ(channel(scaleBilinear(ramp, 4, 1), 0), (std::vector<int>{0, 64, 191, 255}));
    // The single target centre falls midway between the two pixels: 127.5, rounded up to 128.
    EXPECT_EQ(channel(scaleBilinear(ramp, 1, 1), 0), (std::vector<int>{128}));
    EXPECT_EQ(channel(scaleBilinear(ramp, 2, 3), 0), (std::vector<int>{0, 255, 0, 255, 0, 255}))
        << "same width: columns are copied; rows are repeated";

    // A transparent pixel lends no colour: half-covered red, not dark red.
    const auto edge = row({{255, 0, 0, 255}, {0, 255, 0, 0}});
    // Both pixels weigh one half, so alpha is 127.5, rounded to 128. Colours are weighted by alpha
    // too, so the clear green pixel adds nothing and red stays 255 where a plain average would
    // give 128.
    const auto mixed = scaleBilinear(edge, 1, 1);
    EXPECT_EQ(mixed.at(0, 0)[0], 255);
    EXPECT_EQ(mixed.at(0, 0)[1], 0);
    EXPECT_EQ(mixed.at(0, 0)[3], 128);

    // A target without width, or a source without pixels, gives an empty picture.
    EXPECT_EQ(scaleBilinear(ramp, 0, 5).width, 0);
    EXPECT_EQ(scaleBilinear(RgbaPicture{}, 5, 5).width, 0);
}

// Reads a PNG back through cairo into straight RGBA.
RgbaPicture decodePng(const fs::path& file) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    RgbaPicture p;
    // cairo returns a surface object even when reading fails, so the status tells, not a null
    // pointer. On failure the picture stays empty and the surface is still destroyed below.
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        p = RgbaPicture(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
        // The stride is in bytes and may be larger than width * 4, so rows are stepped by it and
        // not by the width.
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < p.height; ++y) {
            // cairo stores a pixel as one 32-bit word in the machine's byte order with alpha in
            // the top byte. Reading whole words keeps the shifts below right on either byte order.
            const auto* r = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < p.width; ++x) {
                const std::uint32_t v = r[x];
                const std::uint32_t a = v >> 24;
                // Turns premultiplied colour back into straight colour, rounded to nearest: 64 at
                // alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0, which avoids a
                // division by zero.
                auto un = [a](std::uint32_t c) { return a ? (c * 255 + a / 2) / a : 0; };
                std::uint8_t* o = p.at(x, y);
                o[0] = static_cast<std::uint8_t>(un((v >> 16) & 255));
                o[1] = static_cast<std::uint8_t>(un((v >> 8) & 255));
                o[2] = static_cast<std::uint8_t>(un(v & 255));
                o[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
    cairo_surface_destroy(s);
    return p;
}

TEST(FileShareSheet, WritesAPngIntoThePicturesFolderAndTellsWhere) {
    const fs::path dir = tempDir("share");
    HeadlessAlerts alerts;
    std::vector<std::string> told;
    alerts.setJournal([&](const std::string& line) { told.push_back(line); });
    // The sheet is handed a pointer to the alerts, so they are declared first and outlive it. The
    // Pictures folder does not exist yet; sharing has to create it.
    FileShareSheet sheet(dir / "Pictures", &alerts);

    RgbaPicture picture(3, 2);
    // Gives each pixel its own colour so that swapped rows, columns or channels show up: i = 4 is
    // pixel (1, 1) with red 160 and blue 95. Full alpha keeps the trip through premultiplied
    // colour exact.
    for (int i = 0; i < 6; ++i) {
        std::uint8_t* p = picture.at(i % 3, i / 3);
        p[0] = static_cast<std::uint8_t>(40 * i);
        p[1] = 200;
        p[2] = static_cast<std::uint8_t>(255 - 40 * i);
        p[3] = 255;
    }
    sheet.share(picture, "TavrinScreenshot");
    const fs::path first = dir / "Pictures" / "TavrinScreenshot.png";
    ASSERT_EQ(sheet.lastFile(), first);
    const auto back = decodePng(first);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.pixels, picture.pixels);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "alert: Alert | Picture saved to " + first.string());
    // An open alert would hold back the next one, and its line would not reach the journal.
    alerts.closeCurrent();

    sheet.share(picture, "TavrinScreenshot");
    EXPECT_EQ(sheet.lastFile(), dir / "Pictures" / "TavrinScreenshot (2).png")
        << "an earlier picture is never replaced";
    // Path parts in the name must not lead out of the pictures folder.
    sheet.share(picture, "../../outside");
    EXPECT_EQ(sheet.lastFile().parent_path(), dir / "Pictures");
    // Empties the queue so that the failure alert below appears at once and is the last line told.
    while (alerts.closeCurrent()) {
    }

    // A picture without pixels cannot be saved. lastFile() is then cleared, not left at the
    // earlier file, and the user is told.
    sheet.share(RgbaPicture{}, "empty");
    EXPECT_TRUE(sheet.lastFile().empty());
    EXPECT_NE(told.back().find("Could not save the picture"), std::string::npos);
    fs::remove_all(dir);
}

TEST(UserPicturesFolder, FollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_PICTURES_DIR");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string keep = oldXdg ? oldXdg : "";
    ::setenv("XDG_PICTURES_DIR", "/tmp/xdg-pics", 1);
    EXPECT_EQ(userPicturesFolder(), fs::path("/tmp/xdg-pics"));
    ::unsetenv("XDG_PICTURES_DIR");
    // The expected path is built from HOME, so the test needs that variable to be set.
    EXPECT_EQ(userPicturesFolder(), fs::path(std::getenv("HOME")) / "Pictures");
    // If the variable was not set at the start, leaving it unset is already the right state.
    if (oldXdg) {
        ::setenv("XDG_PICTURES_DIR", keep.c_str(), 1);
    }
}

} // namespace
} // namespace tavrin
