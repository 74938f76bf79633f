// The game in every language it ships: each text of the English table has
// a translation with the same placeholders and inline icons, every key a
// layout names exists, and every registered scene, opened in each language
// and measured with the real fonts, holds each of its labels (hidden panels
// included, as they would show) inside its box without a word cut. Switching
// the language relabels the open screen at once.

// GCC 12 in the sanitizer builds takes a value inside the standard library's
// regular expressions for uninitialised; the warning is about that library's
// own code, so it is silenced for its headers alone, included first.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "app/GameSetup.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/headless/Driver.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/sdl/SdlTextMeasurer.h"
#include "platform/services/Preferences.h"
#include "platform/services/Texts.h"
#include "platform/text/RichText.h"
#include "platform/view/Label.h"
#include "platform/view/TextMeasurer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace tavrin;
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> table(const std::string& language) {
    std::ifstream in(paths::packaged() / "texts" / (language + ".json"));
    std::stringstream ss;
    ss << in.rdbuf();
    auto doc = nlohmann::json::parse(ss.str(), nullptr, false);
    std::map<std::string, std::string> out;
    if (!doc.is_object()) return out;
    for (const auto& [k, v] : doc.items())
        if (v.is_string()) out[k] = v.get<std::string>();
    return out;
}

// What a translation must keep: the argument indices it fills and the icons
// it shows (a translation dropping "{0}" or "<sprite=0>" loses a value).
std::multiset<std::string> slots(const std::string& text) {
    std::multiset<std::string> out;
    static const std::regex placeholder(R"(\{(\d+)[,:}])");
    static const std::regex sprite(R"(<sprite=\d+>)");
    std::set<std::string> indices;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
        indices.insert("{" + (*it)[1].str() + "}");
    out.insert(indices.begin(), indices.end());
    for (std::sregex_iterator it(text.begin(), text.end(), sprite), end; it != end; ++it) out.insert(it->str());
    return out;
}

std::string join(const std::multiset<std::string>& s) {
    std::string out;
    for (const auto& x : s) out += x + " ";
    return out;
}

fs::path tempDir(const std::string& name) {
    auto dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Labels of the tree, hidden ones as they would show, whose text does not
// fit their box even at the smallest size they may shrink to.
void unfitLabels(View& v, View& root, std::vector<std::string>& out, int& labels) {
    if (v.destroyed()) return;
    if (const auto* l = v.component<Label>()) {
        const std::string plain = l->plainText();
        const bool blank = plain.find_first_not_of(" \n\t") == std::string::npos;
        if (!blank && v.size().x > 0.f && v.size().y > 0.f) {
            ++labels;
            const Label::Fit f = l->fit();
            if (!f.fits) {
                char buf[160];
                std::snprintf(buf, sizeof buf, " box %.0f x %.0f, text %.0f x %.0f at size %.0f (set %.0f)",
                              static_cast<double>(v.size().x), static_cast<double>(v.size().y),
                              static_cast<double>(f.size.x), static_cast<double>(f.size.y),
                              static_cast<double>(f.fontSize), static_cast<double>(l->fontSize()));
                out.push_back(v.pathFrom(root) + " '" + plain.substr(0, 60) + "'" + buf);
            }
        }
    }
    for (const auto& c : v.children()) unfitLabels(*c, root, out, labels);
}

class Languages : public ::testing::Test {
protected:
    void TearDown() override {
        MemoryPreferences prefs;
        Texts::setLanguage(prefs, "en");
        setTextMeasurer(std::make_shared<SimpleTextMeasurer>());
    }
};

} // namespace

TEST_F(Languages, EveryTextIsTranslatedWithItsPlaceholdersAndIcons) {
    const auto en = table("en");
    ASSERT_GT(en.size(), 100u);
    for (const auto& lang : Texts::languages()) {
        if (lang.code == "en") continue;
        const auto other = table(std::string(lang.code));
        ASSERT_FALSE(other.empty()) << lang.code << ".json is missing or not a JSON object";
        for (const auto& [key, text] : en) {
            auto it = other.find(key);
            if (it == other.end()) {
                ADD_FAILURE() << lang.code << ": no translation of '" << key << "'";
                continue;
            }
            EXPECT_FALSE(it->second.empty() && !text.empty()) << lang.code << ": empty translation of '" << key << "'";
            EXPECT_EQ(join(slots(it->second)), join(slots(text)))
                << lang.code << ": '" << key << "' fills other values than English: " << it->second;
        }
        for (const auto& [key, text] : other)
            EXPECT_TRUE(en.count(key)) << lang.code << ": '" << key << "' is no longer an English text";
    }
}

// A key written twice in a table keeps only its last text, so an edit of the
// first would do nothing: every key stands once.
TEST_F(Languages, EveryTableNamesEachKeyOnce) {
    for (const char* language : {"en", "de", "es"}) {
        std::ifstream in(paths::packaged() / "texts" / (std::string(language) + ".json"));
        std::stringstream ss;
        ss << in.rdbuf();
        std::vector<std::set<std::string>> objects;
        std::vector<std::string> twice;
        auto doc = nlohmann::json::parse(
            ss.str(),
            [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                if (event == nlohmann::json::parse_event_t::object_start) objects.emplace_back();
                else if (event == nlohmann::json::parse_event_t::object_end) objects.pop_back();
                else if (event == nlohmann::json::parse_event_t::key && !objects.empty() &&
                         !objects.back().insert(parsed.get<std::string>()).second)
                    twice.push_back(parsed.get<std::string>());
                return true;
            },
            false);
        ASSERT_TRUE(doc.is_object()) << language;
        EXPECT_TRUE(twice.empty()) << language << ".json names " << twice.size() << " keys twice, the first '"
                                   << (twice.empty() ? "" : twice.front()) << "'";
    }
}

TEST_F(Languages, EveryKeyALayoutNamesHasAnEnglishText) {
    const auto en = table("en");
    static const std::regex keyAttr(R"(\btextKey="([^"]*)\")");
    int seen = 0;
    for (const char* folder : {"scenes", "prefabs"}) {
        for (const auto& entry : fs::directory_iterator(paths::packaged() / folder)) {
            std::ifstream in(entry.path());
            std::stringstream ss;
            ss << in.rdbuf();
            const std::string xml = ss.str();
            for (std::sregex_iterator it(xml.begin(), xml.end(), keyAttr), end; it != end; ++it, ++seen)
                EXPECT_TRUE(en.count((*it)[1].str()))
                    << entry.path().filename().string() << " names the text key '" << (*it)[1].str()
                    << "', which en.json lacks";
        }
    }
    EXPECT_GT(seen, 50);
}

TEST_F(Languages, EverySceneInEveryLanguageFitsItsLabels) {
    app::registerControllers();
    sdl::SdlSystem sdlLibraries;
    ASSERT_TRUE(sdlLibraries.fontsReady());
    setTextMeasurer(std::make_shared<sdl::SdlTextMeasurer>());
    ASSERT_GT(textMeasurer().measure("Einstellungen", 64, true, 0).x, 64 * 3) << "the real fonts measure";
    const auto root = tempDir("tavrin-languages-test");
    int total = 0;
    for (const auto& lang : Texts::languages()) {
        const std::string code(lang.code);
        DriverOptions o;
        o.dataDir = root / code;
        Driver driver(o);
        app::installBeforeFirstScene(driver.engine());
        ASSERT_TRUE(Texts::setLanguage(Preferences::global(), code));
        const auto names = driver.engine().scenes().names();
        ASSERT_GT(names.size(), 10u);
        for (const auto& name : names) {
            log::clearJournal();
            driver.scene(name);
            driver.advance(3.0);
            std::vector<std::string> faults;
            int labels = 0;
            unfitLabels(driver.root(), driver.root(), faults, labels);
            EXPECT_GT(labels, 0) << code << " " << name << " shows no text";
            total += labels;
            for (const auto& f : faults) ADD_FAILURE() << code << " " << name << ": " << f;
            for (const auto& line : log::journal())
                if (line.find("missing text: ") != std::string::npos ||
                    line.find("untranslated text") != std::string::npos)
                    ADD_FAILURE() << code << " " << name << ": " << line;
        }
    }
    EXPECT_GT(total, 1000);
    fs::remove_all(root);
}

// The settings row switches at once: the open screen's keyed labels, the
// coin read-out's number form, and the kept choice.
TEST_F(Languages, TheSettingsRowSwitchesTheOpenScreenAtOnce) {
    app::registerControllers();
    const auto root = tempDir("tavrin-language-switch-test");
    DriverOptions o;
    o.dataDir = root;
    Driver driver(o);
    app::installBeforeFirstScene(driver.engine());
    driver.scene("StartScene");
    driver.advance(3.0);
    // A first start asks for the club's name before the menu.
    driver.type("CanvasPanels/ClubNameFirstPlayPanel/Body/Input", "Night Owls");
    driver.tap("CanvasPanels/ClubNameFirstPlayPanel/Body/Ok");
    driver.advance(1.0);
    driver.tap("TopBar/Settings");
    driver.advance(1.0);
    const auto text = [&](const char* path) { return driver.text(path); };
    ASSERT_EQ(text("CanvasPanels/SettingsPanel/Body/Title"), "Settings");
    ASSERT_EQ(text("TopBar/Coins").substr(0, 6), "20,000");
    struct Case {
        const char* button;
        const char* title;
        const char* coins;
    };
    for (const Case& c : {Case{"de", "Einstellungen", "20.000"}, Case{"es", "Ajustes", "20.000"},
                          Case{"en", "Settings", "20,000"}}) {
        driver.tap(std::string("CanvasPanels/SettingsPanel/Body/Language/") + c.button);
        driver.advance(0.5);
        EXPECT_EQ(text("CanvasPanels/SettingsPanel/Body/Title"), c.title) << c.button;
        EXPECT_EQ(text("TopBar/Coins").substr(0, 6), c.coins) << c.button;
        EXPECT_EQ(Preferences::global().getString("language"), c.button);
        EXPECT_EQ(Texts::global().language(), c.button);
    }
    fs::remove_all(root);
}
