// The driver taps through real hit testing and fails with a reason and the
// tree; the scenario runner prints a transcript and stops at the first
// failure, naming the line.
#include "platform/headless/Driver.h"
#include "platform/headless/ScenarioRunner.h"
#include "platform/layout/Controller.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Label.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

using namespace tavrin;

namespace {

// Controller behind the test scene. Its operations are the targets of the onClick strings in
// kScene, and taps records how many times "add" really ran, independent of what the label shows.
class counterScript : public Controller {
public:
    int taps = 0;
    void declare(ControllerDecl& s) override {
        s.operation("add", [this] {
            ++taps;
            // The markup is there on purpose: the driver's text() has to return "2 taps" without
            // the tags.
            view().root().get<Label>("Count").setText("<b>" + std::to_string(taps) + "</b> taps");
        });
        s.operation("warn", [] { Alerts::global().show("Alert", "not enough coins"); });
        s.operation("next", [] { Engine::current().scenes().load("Second"); });
        s.operation("later", [this] {
            // The view is passed as a parameter because a coroutine copies its parameters into its
            // own frame. A capture would live in the lambda object, which is gone after this
            // statement, while the task still waits for two seconds.
            tasks().start(view().ref(), [](View* v) -> Task {
                co_await waitSeconds(2.0);
                v->root().get<Label>("Count").setText("done");
            }(&view()));
        });
    }
};

// Most views here are set up to fail a tap in one particular way. Cover comes after Covered and is
// larger, 500x200 over 400x120 at the same centre, so it takes the tap although it has no onClick.
// Window/Outside sits 200 units from the centre of a masked window that reaches only 50 units, so
// all of it is clipped.
const char* kScene = R"X(<scene>
  <view path="Count" anchor="top" pos="0,-100" size="600,100" text="0 taps"/>
  <view path="Add" anchor="center" pos="0,300" size="400,120" color="green" onClick="counterScript.add"/>
  <view path="Add/Label" anchor="stretch" size="0,0" text="Add"/>
  <view path="Covered" anchor="center" pos="0,0" size="400,120" color="blue" onClick="counterScript.add"/>
  <view path="Cover" anchor="center" pos="0,0" size="500,200" color="#00000080"/>
  <view path="Off" anchor="center" pos="0,-300" size="400,120" color="red" onClick="counterScript.add" interactable="false"/>
  <view path="Hidden" anchor="center" pos="0,-500" size="400,120" color="red" onClick="counterScript.add" active="false"/>
  <view path="Faded" anchor="center" pos="0,-700" size="400,120" color="red" onClick="counterScript.add" alpha="0"/>
  <view path="Away" anchor="center" pos="2000,0" size="100,100" color="red" onClick="counterScript.add"/>
  <view path="Plain" anchor="center" pos="0,600" size="100,100" color="red"/>
  <view path="Window" anchor="center" pos="400,600" size="100,100" mask="true"/>
  <view path="Window/Outside" anchor="center" pos="0,200" size="50,50" color="red" onClick="counterScript.add"/>
  <view path="Warn" anchor="bottom" pos="-300,100" size="200,100" color="red" onClick="counterScript.warn"/>
  <view path="Next" anchor="bottom" pos="0,100" size="200,100" color="red" onClick="counterScript.next"/>
  <view path="Later" anchor="bottom" pos="300,100" size="200,100" color="red" onClick="counterScript.later"/>
  <view path="Script" controller="counterScript"/>
</scene>)X";

// Builds a fresh driver for each test, with its own data folder and two scenes made from text, and
// leaves it standing in "First".
struct DriverFixture : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tavrin-driver-test-" + std::to_string(::getpid()));
    std::unique_ptr<Driver> driver;
    void SetUp() override {
        std::filesystem::create_directories(dir);
        // The class name must be known before a scene loads, since the loader looks up
        // controller="counterScript" by this string.
        controllers().add<counterScript>("counterScript");
        DriverOptions o;
        o.dataDir = dir;
        // Keeps the packaged scenes out, so the tests depend only on the scenes registered here.
        o.registerPackagedScenes = false;
        driver = std::make_unique<Driver>(o);
        auto& scenes = driver->engine().scenes();
        // The text is parsed when the scene is loaded, not here, so loading "First" again gives a
        // new tree with the counter back at zero.
        scenes.registerScene("First", [](View& root) { layout::loadSceneText(kScene, "First.xml", root); });
        scenes.registerScene("Second", [](View& root) {
            layout::loadSceneText(R"X(<scene><view path="Title" text="Second"/></scene>)X", "Second.xml", root);
        });
        driver->scene("First");
    }
    void TearDown() override {
        // The driver goes first because its data folder is deleted on the next line.
        driver.reset();
        std::filesystem::remove_all(dir);
    }
    // Returns the message of a failed tap. A tap that succeeds gives "(no error)", which contains
    // none of the expected reasons, so an unexpected success also fails the test. Exceptions of
    // other types pass through.
    std::string tapError(const std::string& path) {
        try {
            driver->tap(path);
        } catch (const DriverError& e) {
            return e.what();
        }
        return "(no error)";
    }
};

} // namespace

TEST_F(DriverFixture, TapsGoThroughHitTesting) {
    driver->tap("Add");
    driver->tap("Add/Label"); // a label on the button reaches the button
    EXPECT_EQ(driver->text("Count"), "2 taps"); // markup stripped
    // The label shows what was written, the counter what was run; both must agree that two taps
    // arrived.
    EXPECT_EQ(driver->root().get<counterScript>("Script").taps, 2);
}

TEST_F(DriverFixture, TapFailuresSayWhyAndDumpTheTree) {
    struct Case {
        const char* path;
        const char* reason;
    };
    // The line break in "reaches Cover\n" matters: without it the text would also match a message
    // that names Covered. In the same way "Window\n" cannot match Window/Outside.
    const Case cases[] = {
        {"Nope", "no such view"},
        {"Add/Nope", "no view 'Nope' under"},
        {"Covered", "reaches Cover\n"},
        {"Off", "disabled"},
        {"Hidden", "hidden (inactive)"},
        {"Faded", "hidden (faded out)"},
        {"Away", "off the screen"},
        {"Plain", "nothing there reacts to a tap"},
        {"Window/Outside", "is scrolled out of Window\n"},
    };
    for (const auto& c : cases) {
        std::string err = tapError(c.path);
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.path << ": " << err;
        // Count is a view directly under the root, so its indented line stands for the whole tree
        // dump.
        EXPECT_NE(err.find("  Count ("), std::string::npos) << "tree dump missing for " << c.path;
    }
    // Six of these views are bound to "add", so a tap that reported a failure but still ran the
    // operation would show up here.
    EXPECT_EQ(driver->root().get<counterScript>("Script").taps, 0);
}

TEST_F(DriverFixture, JournalAdvanceAndVisibility) {
    driver->tap("Warn");
    EXPECT_EQ(driver->alerts(), std::vector<std::string>{"Alert | not enough coins"});
    driver->tap("Warn"); // the first alert was closed, so the second shows too
    EXPECT_EQ(driver->alerts().size(), 2u);

    driver->tap("Later");
    // The task needs two seconds. The first call gives up after one; the second adds up to 1.5
    // more, and the text changes on the way, before 2.5 seconds in all.
    EXPECT_FALSE(driver->advanceUntil([&] { return driver->text("Count") == "done"; }, 1.0));
    EXPECT_TRUE(driver->advanceUntil([&] { return driver->text("Count") == "done"; }, 1.5));

    EXPECT_TRUE(driver->visible("Add"));
    EXPECT_FALSE(driver->visible("Hidden"));
    EXPECT_FALSE(driver->visible("Faded"));
    EXPECT_FALSE(driver->visible("Away"));
    // An unknown path is simply not visible; unlike tap(), this query does not throw.
    EXPECT_FALSE(driver->visible("Nope"));
    EXPECT_FALSE(driver->visible("Window/Outside"));

    driver->tap("Next");
    EXPECT_EQ(driver->engine().scenes().currentName(), "Second");
    // "First" was recorded when SetUp loaded it, "Second" when the button did.
    EXPECT_EQ(journal::texts("scene"), (std::vector<std::string>{"First", "Second"}));
    EXPECT_THROW(driver->scene("Missing"), DriverError);
}

TEST_F(DriverFixture, ScenarioTranscriptAndFailures) {
    struct Case {
        const char* name;
        const char* script;
        int rc;
        std::vector<std::string> lines; // expected in the transcript, in order
    };
    const Case cases[] = {
        {"passing",
         "# comment\n\ntap Add\nexpect text Count 1 taps\nprint text Count\ntap Warn\nexpect alert not enough coins\n"
         "pref set coins int 20000\npref get coins\npref set name string Rovers FC\npref get name\npref get none\n"
         "tap Next\nexpect text Title Second\n",
         0,
         {"> tap Add", "> expect text Count 1 taps", "1 taps", "alert: Alert | not enough coins", "coins = 20000 (int)",
          "name = Rovers FC (string)", "none is not set", "scene: Second", "OK"}},
        {"failed expect names the line", "tap Add\nexpect text Count 5 taps\ntap Add\n", 1,
         {"> expect text Count 5 taps", "FAILED line 2: expected text \"5 taps\" at Count, found \"1 taps\""}},
        {"an alert is matched once", "tap Warn\nexpect alert not enough coins\nexpect alert not enough coins\n", 1,
         {"FAILED line 3: expected an alert \"not enough coins\"; alerts since the last match: none"}},
        {"unknown command", "dance\n", 1, {"FAILED line 1: unknown command 'dance'"}},
        {"bad number", "wait soon\n", 1, {"FAILED line 1: SECONDS: not a number: soon"}},
        {"tap failure", "tap Covered\n", 1, {"FAILED line 1: tap Covered: the tap at"}},
        {"bad pref type", "pref set coins money 3\n", 1, {"FAILED line 1: pref set: TYPE is int"}},
        {"bad date", "date 2026-02-30\n", 1, {"FAILED line 1: date: not a date"}},
    };
    for (const auto& c : cases) {
        // Reloading the scene resets the tap counter, so a case can expect "1 taps" whatever ran
        // before it. The driver itself is shared by all cases.
        driver->scene("First");
        std::ostringstream out;
        ScenarioRunner runner(*driver, out);
        std::istringstream in(c.script);
        EXPECT_EQ(runner.run(in), c.rc) << c.name << "\n" << out.str();
        std::string transcript = out.str();
        // The search position moves behind each match, so the lines must appear in the given
        // order. In the first case "1 taps" is also part of the echoed expect command; because
        // that echo is already passed, only the output of print can match.
        std::size_t at = 0;
        for (const auto& l : c.lines) {
            auto found = transcript.find(l, at);
            EXPECT_NE(found, std::string::npos) << c.name << ": missing '" << l << "' in\n" << transcript;
            // After a miss the position stays put, so the remaining lines are still checked and
            // reported.
            if (found != std::string::npos) at = found + l.size();
        }
        if (c.rc != 0) {
            // Searched as a full line, so the letters OK inside other output do not count as a
            // success message.
            EXPECT_EQ(transcript.find("\nOK\n"), std::string::npos) << c.name;
        }
    }
}

TEST(ScenarioWords, QuotedPathsStayOneWord) {
    // The quotes stay in the word, since they belong to the path, and the space between them does
    // not split it. The two spaces before "now" separate words like one.
    EXPECT_EQ(ScenarioRunner::words("tap Panel/\"Buy Button\"/Label  now"),
              (std::vector<std::string>{"tap", "Panel/\"Buy Button\"/Label", "now"}));
    // Blanks alone give no words, not one empty word.
    EXPECT_EQ(ScenarioRunner::words("  "), std::vector<std::string>{});
}
