// Layout files: views and components from attributes, controller fields and
// bindings, templates, and load errors that name file, line and path.
#include "platform/layout/Controller.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace tavrin;

namespace {

// A controller with one of each field kind and a few operations.
class shopScript : public Controller {
public:
    // The loader writes into these members through the names bound in declare(). The tests read
    // them back directly, so each default differs from the value a test loads and an unset field
    // shows.
    std::string backScene;
    int price = 0;
    float speed = 0;
    bool enabledFlag = false;
    ViewHandle panel;
    TemplateKey cardTemplate;
    std::vector<std::string> names;
    // Operations append here in the order they run, so a test can compare the whole history, and
    // an extra or missing call fails as plainly as a wrong one.
    std::vector<std::string> calls;
    std::string awakeSaw;

    // Attributes and bindings use the names given here, not the member names: shopScript.enabled
    // sets enabledFlag. Renaming a string here breaks the layouts in the tests below even though
    // the code still compiles.
    void declare(ControllerDecl& s) override {
        s.field("backScene", backScene);
        s.field("price", price);
        s.field("speed", speed);
        s.field("enabled", enabledFlag);
        s.field("panel", panel);
        s.field("cardTemplate", cardTemplate);
        s.field("names", names);
        // Registered without a parameter, which is why the layout text shopScript.buy(1) is
        // refused with "takes no argument", while pick below takes one.
        s.operation("buy", [this] { calls.push_back("buy"); });
        // The trailing "@" marks an argument that arrived as a view. Without it, the view Panel
        // and the quoted text 'Panel' would leave the same entry, because asText() gives the
        // view's name.
        s.operation("pick", [this](const BindArg& a) {
            calls.push_back("pick:" + a.asText() + (a.kind() == BindArg::Kind::View ? "@" : ""));
        });
    }
    void awake() override {
        // Fields and bindings are in place before awake.
        awakeSaw = backScene + "/" + (panel ? panel->name() : std::string("-"));
    }
};

struct LayoutFixture : ::testing::Test {
    // Templates live outside the fixture object, so they are cleared before each test as well as
    // after it. A template left by other code could otherwise satisfy a lookup that a test expects
    // to fail.
    void SetUp() override {
        controllers().add<shopScript>("shopScript");
        layout::clearTemplates();
    }
    void TearDown() override { layout::clearTemplates(); }
    // The root has a fixed size, so stretched children have predictable sizes. The name "Test.xml"
    // is only a label for the text, and it is what the error tests look for at the start of a
    // message.
    std::unique_ptr<View> load(const std::string& xml) {
        auto root = View::create("Root");
        root->setSizeDelta({1080, 1920});
        layout::loadSceneText(xml, "Test.xml", *root);
        return root;
    }
    // Only LayoutError is turned into text; another exception type escapes and fails the test. The
    // fallback string contains none of the expected fragments, so a load that wrongly succeeds
    // also fails the caller's search.
    std::string loadError(const std::string& xml) {
        try {
            load(xml);
        } catch (const LayoutError& e) {
            return e.what();
        }
        return "(no error)";
    }
};

} // namespace

TEST_F(LayoutFixture, BuildsViewsAndComponents) {
    // Parents come before their children, because a path whose parent does not exist yet is an
    // error. References are looser: content names Panel/List/Content and onClick names the
    // controller on Script, and both are declared further down.
    auto root = load(R"X(<scene>
  <view path="Panel" anchor="stretch" size="-20,-40" alpha="0.5"/>
  <view path="Panel/Title" text="Hello\nworld" fontSize="30" textColor="orange" align="topLeft" bold="true"/>
  <view path="Panel/Buy" color="#00ff0080" pos="10,20" size="200,80" onClick="shopScript.buy"/>
  <view path="Panel/List" scroll="vertical" content="Panel/List/Content" mask="true" movement="clamped"/>
  <view path="Panel/List/Content" anchor="topStretch" pivot="0.5,1" flow="vertical" spacing="0,8"
        padding="4" fit="height" stretchChildren="true"/>
  <view path="Panel/List/Content/Row" size="0,100" tags="row, first"/>
  <view path="Panel/Hidden" active="false" rotation="15" scale="2"/>
  <view path="Script" controller="shopScript"/>
</scene>)X");
    View& panel = root->get("Panel");
    // For a stretched view the size attribute is added to the parent's size: 1080 - 20 = 1060 and
    // 1920 - 40 = 1880.
    EXPECT_EQ(panel.size(), Vec2(1060, 1880));
    EXPECT_FLOAT_EQ(panel.require<OpacityGroup>().alpha(), 0.5f);
    auto& title = root->get<Label>("Panel/Title");
    // Inside the raw string the layout holds a backslash followed by n, two characters. The
    // expected value here is a real line break, so this checks that the loader does the
    // unescaping.
    EXPECT_EQ(title.text(), "Hello\nworld");
    EXPECT_EQ(title.color(), (Color{1.f, 165.f / 255.f, 0.f, 1.f}));
    EXPECT_EQ(title.alignment(), TextAlign::TopLeft);
    EXPECT_TRUE(title.bold());
    // In #00ff0080 the last pair is alpha: hex 80 is 128, so alpha is 128/255. The element names
    // no picture; the color attribute alone is enough to give it a Picture.
    EXPECT_NEAR(root->get<Picture>("Panel/Buy").color().a, 128 / 255.f, 1e-6);
    EXPECT_EQ(root->get("Panel/Buy").anchoredPosition(), Vec2(10, 20));
    auto& scroll = root->get<ScrollView>("Panel/List");
    EXPECT_EQ(scroll.content(), root->find("Panel/List/Content"));
    EXPECT_EQ(scroll.movement(), ScrollView::Movement::Clamped);
    EXPECT_TRUE(root->get("Panel/List").has<Mask>());
    auto& flow = root->get<FlowLayout>("Panel/List/Content");
    EXPECT_EQ(flow.axis, FlowLayout::Axis::Vertical);
    EXPECT_EQ(flow.padding.top, 4.f);
    // The list is "row, first", so the match also shows that the space after the comma is not kept
    // as part of the tag.
    EXPECT_TRUE(root->get("Panel/List/Content/Row").hasTag("first"));
    EXPECT_FALSE(root->get("Panel/Hidden").activeSelf());
    // A single number in scale applies to both axes, unlike pos and size, which are written as
    // pairs.
    EXPECT_EQ(root->get("Panel/Hidden").localScale(), Vec2(2, 2));

    // The binding names only a class, and neither the button nor its parent Panel carries that
    // controller, so it has to be found elsewhere in the layout, on Script.
    root->get<Button>("Panel/Buy").click();
    EXPECT_EQ(root->get<shopScript>("Script").calls, std::vector<std::string>{"buy"});
}

// Three instances of one class make the lookup visible. A button inside PanelA or PanelB gets that
// panel's controller, while Other has none above it and gets Main's, the first in the file. A path
// before the colon picks the view outright, and ".." steps from Sibling up to PanelA.
TEST_F(LayoutFixture, BindingsFindTheRightControllerInstance) {
    auto root = load(R"X(<scene>
  <view path="Main" controller="shopScript"/>
  <view path="PanelA" controller="shopScript"/>
  <view path="PanelA/Close" button="true" onClick="shopScript.pick('a')"/>
  <view path="PanelB" controller="shopScript"/>
  <view path="PanelB/Close" button="true" onClick="shopScript.pick('b')"/>
  <view path="Open" button="true" onClick="PanelB:shopScript.pick('open b')"/>
  <view path="Other" button="true" onClick="shopScript.buy"/>
  <view path="PanelA/Sibling" button="true" onClick="..:shopScript.pick('up')"/>
</scene>)X");
    // The click order fixes the order within each log: PanelA/Close comes before PanelA/Sibling,
    // so PanelA must read a, then up.
    for (const char* b : {"PanelA/Close", "PanelB/Close", "Open", "Other", "PanelA/Sibling"}) root->get<Button>(b).click();
    EXPECT_EQ(root->get<shopScript>("Main").calls, std::vector<std::string>{"buy"});
    EXPECT_EQ(root->get<shopScript>("PanelA").calls, (std::vector<std::string>{"pick:a", "pick:up"}));
    EXPECT_EQ(root->get<shopScript>("PanelB").calls, (std::vector<std::string>{"pick:b", "pick:open b"}));
    // An explicit path has no fallback. Here the path leads to no view; in the next check view B
    // exists but has no controller. A usable shopScript sits on A both times and must not be taken
    // instead.
    EXPECT_NE(loadError(R"X(<scene><view path="A" controller="shopScript"/><view path="B" onClick="A/Nope:shopScript.buy"/></scene>)X")
                  .find("onClick: no view at 'A/Nope'"),
              std::string::npos);
    EXPECT_NE(loadError(R"X(<scene><view path="A" controller="shopScript"/><view path="B" onClick="B:shopScript.buy"/></scene>)X")
                  .find("no controller 'shopScript' on 'B'"),
              std::string::npos);
}

TEST_F(LayoutFixture, TextKeysComeFromTheResolver) {
    const char* xml = R"X(<scene><view path="Hint" textKey="not enough coins"/></scene>)X";
    // With no resolver set, the key itself becomes the label's text.
    EXPECT_EQ(load(xml)->get<Label>("Hint").text(), "not enough coins");
    // The resolver is shared by later loads, so it is reset straight after this one. The
    // assertions run after the reset, which also shows that the text was resolved during the load
    // and not when it is read.
    layout::setTextResolver([](std::string_view key) { return "[" + std::string(key) + "]"; });
    auto root = load(xml);
    layout::setTextResolver(nullptr);
    EXPECT_EQ(root->get<Label>("Hint").text(), "[not enough coins]");
    // The tag keeps the key as written, without the brackets the resolver added, so the key can
    // still be found once the text has been replaced.
    EXPECT_TRUE(root->get("Hint").hasTag("textKey:not enough coins"));
}

TEST_F(LayoutFixture, ControllerFieldsAndBindingArguments) {
    // This must come before the load: a cardTemplate field that names an undefined template is a
    // load error, as the error table below shows.
    layout::defineTemplate("Prefabs/Card", R"X(<prefab size="100,140"/>)X");
    auto root = load(R"X(<scene>
  <view path="Panel"/>
  <view path="Script" controller="shopScript" shopScript.backScene="StartScene" shopScript.price="1500"
        shopScript.speed="0.25" shopScript.enabled="true" shopScript.panel="Panel"
        shopScript.cardTemplate="Prefabs/Card" shopScript.names="gold,silver,bronze"/>
  <view path="A" button="true" onClick="shopScript.pick(12)"/>
  <view path="B" button="true" onClick="shopScript.pick('gold pack')"/>
  <view path="C" button="true" onClick="shopScript.pick(@Panel)"/>
  <view path="T" toggle="off" onToggle="shopScript.pick"/>
  <view path="I" input="true" onEndEdit="shopScript.pick"/>
</scene>)X");
    auto& s = root->get<shopScript>("Script");
    EXPECT_EQ(s.backScene, "StartScene");
    EXPECT_EQ(s.price, 1500);
    EXPECT_FLOAT_EQ(s.speed, 0.25f);
    EXPECT_TRUE(s.enabledFlag);
    EXPECT_EQ(s.panel.get(), root->find("Panel"));
    EXPECT_EQ(s.cardTemplate.key, "Prefabs/Card");
    EXPECT_EQ(s.names, (std::vector<std::string>{"gold", "silver", "bronze"}));
    // The view name after the slash can only come from a resolved handle, since awake() writes "-"
    // for an empty one. So awake() ran after both the text field and the view reference were
    // filled in.
    EXPECT_EQ(s.awakeSaw, "StartScene/Panel");

    // The three buttons cover the written argument forms: a bare number gives "12", a quoted
    // string keeps its space, and @Panel passes the view itself, logged as "Panel@".
    root->get<Button>("A").click();
    root->get<Button>("B").click();
    root->get<Button>("C").click();
    // The binding for T is written without an argument, so the event's own value is passed on:
    // turning the toggle on arrives as "1". It starts off, so this call is a real change.
    root->get<Toggle>("T").setIsOn(true);
    auto& input = root->get<TextInput>("I");
    // Only one entry is expected from these two calls. Setting the text alone must not run
    // onEndEdit; endEdit() does, and passes the current text.
    input.setText("Rovers");
    input.endEdit();
    EXPECT_EQ(s.calls, (std::vector<std::string>{"pick:12", "pick:gold pack", "pick:Panel@", "pick:1", "pick:Rovers"}));

    // A binding whose controller died does nothing.
    root->get("Script").destroy();
    // s refers to a controller on the destroyed view, so it is not read from here on. The check is
    // simply that the click returns without reaching the dead controller.
    root->get<Button>("A").click();
    View::flushDestroyed();
}

TEST_F(LayoutFixture, TemplatesNestAndTakeOverrides) {
    layout::defineTemplate("Prefabs/Badge", R"X(<prefab size="40,40" picture="UI/none" color="red"/>)X");
    layout::defineTemplate("Prefabs/Card", R"X(<prefab size="100,140" controller="shopScript">
  <view path="Name" text="?" anchor="top"/>
  <view path="Badge" template="Prefabs/Badge" pos="5,5"/>
  <view path="Hit" button="true" onClick="shopScript.buy"/>
</prefab>)X");
    auto root = load(R"X(<scene>
  <view path="Row" flow="horizontal"/>
  <view path="Row/First" template="Prefabs/Card" pos="1,2"/>
  <view path="Row/First/Name" text="Ada"/>
</scene>)X");
    View& first = root->get("Row/First");
    EXPECT_EQ(first.size(), Vec2(100, 140));
    EXPECT_EQ(root->get<Label>("Row/First/Name").text(), "?"); // a second element adds a view, not an override
    // Three children come from the template (Name, Badge and Hit) and the fourth is the second
    // Name added by the scene. The lookup by path above returns the first of the two, the
    // template's "?".
    EXPECT_EQ(first.childCount(), 4);
    // The position is given where the card uses the badge, while the colour checked next comes
    // from the badge's own definition, so attributes from both levels end up on one view.
    EXPECT_EQ(root->get("Row/First/Badge").anchoredPosition(), Vec2(5, 5));
    EXPECT_EQ(root->get<Picture>("Row/First/Badge").color(), (Color{1, 0, 0, 1}));
    // The card's button binds to the card's own controller.
    root->get<Button>("Row/First/Hit").click();
    EXPECT_EQ(first.require<shopScript>().calls.size(), 1u);

    // Instances made by code are independent and awake.
    auto a = layout::instantiate("Prefabs/Card");
    auto b = layout::instantiate("Prefabs/Card");
    a->get<Button>("Hit").click();
    EXPECT_EQ(a->require<shopScript>().calls.size(), 1u);
    // Both instances come from the same template text, so a zero here shows that the click on a's
    // button did not reach b's controller.
    EXPECT_EQ(b->require<shopScript>().calls.size(), 0u);
    // An instance made by code has no path to take a name from, so it gets the last part of its
    // template key: "Prefabs/Card" gives "Card".
    EXPECT_EQ(a->name(), "Card");
    EXPECT_THROW(layout::instantiate("Prefabs/Nothing"), LayoutError);
}

TEST_F(LayoutFixture, LoadErrorsNameFileLineAndPath) {
    // Defining a template that includes itself raises no error. The failure appears only when a
    // scene uses it, and nesting then stops at a depth limit instead of running forever.
    layout::defineTemplate("Prefabs/Loop", R"X(<prefab><view path="Again" template="Prefabs/Loop"/></prefab>)X");
    struct Case {
        const char* name;
        const char* body; // lines after "<scene>"; the faulty element is on line 3
        const char* fragment;
    };
    // Each body has a valid first element, so an error that names the wrong line cannot match by
    // luck. Fragments are parts of the message, some without the file prefix. For A/X/Y the
    // message names only 'X', the first part that is missing, and an element without a path is
    // reported as <root>.
    const Case cases[] = {
        {"unknown element", "<view path=\"A\"/>\n<box path=\"B\"/>", "Test.xml:3: B: unknown element <box>"},
        {"unknown attribute", "<view path=\"A\"/>\n<view path=\"B\" colr=\"red\"/>", "Test.xml:3: B: unknown attribute 'colr'"},
        {"missing parent", "<view path=\"A\"/>\n<view path=\"A/X/Y\"/>", "Test.xml:3: A/X/Y: parent 'X' does not exist"},
        {"bad number", "<view path=\"A\"/>\n<view path=\"B\" rotation=\"ten\"/>", "Test.xml:3: B: rotation: expected a number"},
        {"bad colour", "<view path=\"A\"/>\n<view path=\"B\" color=\"#12345\"/>", "Test.xml:3: B: color: not a colour"},
        {"bad pair", "<view path=\"A\"/>\n<view path=\"B\" pos=\"1;2\"/>", "Test.xml:3: B: pos: expected \"x,y\""},
        {"unknown controller", "<view path=\"A\"/>\n<view path=\"B\" controller=\"nobody\"/>",
         "Test.xml:3: B: unknown controller class 'nobody'"},
        {"unknown operation", "<view path=\"S\" controller=\"shopScript\"/>\n<view path=\"B\" onClick=\"shopScript.sell\"/>",
         "Test.xml:3: B: onClick: shopScript has no operation 'sell'"},
        {"controller not in layout", "<view path=\"A\"/>\n<view path=\"B\" onClick=\"shopScript.buy\"/>",
         "Test.xml:3: B: onClick: no controller 'shopScript' in this layout"},
        {"argument to a plain operation", "<view path=\"S\" controller=\"shopScript\"/>\n<view path=\"B\" onClick=\"shopScript.buy(1)\"/>",
         "takes no argument"},
        {"bad argument", "<view path=\"S\" controller=\"shopScript\"/>\n<view path=\"B\" onClick=\"shopScript.pick(gold)\"/>",
         "Test.xml:3: B: onClick: argument must be"},
        {"unknown field", "<view path=\"A\"/>\n<view path=\"S\" controller=\"shopScript\" shopScript.cost=\"1\"/>",
         "Test.xml:3: S: 'shopScript.cost': shopScript has no field 'cost'"},
        {"bad integer field", "<view path=\"A\"/>\n<view path=\"S\" controller=\"shopScript\" shopScript.price=\"12x\"/>",
         "Test.xml:3: S: 'shopScript.price': not an integer"},
        {"field path to nothing", "<view path=\"A\"/>\n<view path=\"S\" controller=\"shopScript\" shopScript.panel=\"Nope\"/>",
         "Test.xml:3: S: shopScript.panel: no view at 'Nope'"},
        {"field of a missing controller", "<view path=\"A\"/>\n<view path=\"S\" shopScript.price=\"1\"/>",
         "no controller 'shopScript' on this view"},
        {"missing template", "<view path=\"A\"/>\n<view path=\"B\" template=\"Prefabs/Nope\"/>", "Test.xml:3: B: template: no template"},
        {"template field to nothing",
         "<view path=\"A\"/>\n<view path=\"S\" controller=\"shopScript\" shopScript.cardTemplate=\"Prefabs/Nope\"/>",
         "no template 'Prefabs/Nope'"},
        {"self-including template", "<view path=\"A\"/>\n<view path=\"B\" template=\"Prefabs/Loop\"/>", "nested too deep"},
        {"component attribute without component", "<view path=\"A\"/>\n<view path=\"B\" content=\"A\"/>",
         "Test.xml:3: B: 'content' needs scroll or pager"},
        {"content path to nothing", "<view path=\"A\"/>\n<view path=\"B\" scroll=\"vertical\" content=\"A/Nope\"/>",
         "Test.xml:3: B: content: no view at 'A/Nope'"},
        {"no path", "<view path=\"A\"/>\n<view size=\"1,1\"/>", "Test.xml:3: <root>: a view needs a path"},
        {"bad enum", "<view path=\"A\"/>\n<view path=\"B\" flow=\"diagonal\"/>", "Test.xml:3: B: flow: expected"},
        {"malformed xml", "<view path=\"A\"/>\n<view path=\"B\"", "not well-formed XML"},
    };
    for (const auto& c : cases) {
        std::string xml = std::string("<scene>\n") + c.body + "\n</scene>";
        std::string err = loadError(xml);
        EXPECT_NE(err.find(c.fragment), std::string::npos) << c.name << ": " << err;
    }
    EXPECT_NE(loadError("<layout/>").find("Test.xml:1: <root>: a scene's root element must be <scene>"), std::string::npos);
}

// The format's document lists exactly the attributes the loader knows, and
// marks with * exactly those that make their component.
TEST(LayoutFormatDocument, ListsEveryAttributeTheLoaderKnows) {
    // The variable must point at the source tree. If it is unset the test fails rather than skips,
    // so the check cannot drop out of a run unnoticed.
    const char* source = std::getenv("TAVRIN_SOURCE");
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::filesystem::path(source) / "docs" / "layout-format.md");
    ASSERT_TRUE(in) << "docs/layout-format.md not found";
    std::map<std::string, bool> documented;
    std::string line;
    bool inTables = false;
    while (std::getline(in, line)) {
        // A level-two heading switches table reading on or off. A "### " heading does not match,
        // because its third character is not a space, so subsections stay within the section they
        // belong to.
        if (line.rfind("## ", 0) == 0) inTables = line == "## Every view" || line == "## Components";
        if (!inTables || line.rfind("| `", 0) != 0) continue;
        // Takes the first table cell: from "| `flow`* | text" it cuts "`flow`*", starting at index
        // 2 and ending before the next " |". Header and separator rows were skipped above because
        // they have no backtick there.
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        std::size_t pos = 0;
        // One cell may list several names, so the loop walks pairs of backticks. An opening one
        // without a partner stops the test with the offending line.
        while ((pos = cell.find('`', pos)) != std::string::npos) {
            auto end = cell.find('`', pos + 1);
            ASSERT_NE(end, std::string::npos) << line;
            std::string name = cell.substr(pos + 1, end - pos - 1);
            // The star must follow the closing backtick directly. The length test comes first
            // because a cell may end with that backtick.
            bool creates = end + 1 < cell.size() && cell[end + 1] == '*';
            EXPECT_TRUE(documented.emplace(name, creates).second) << name << " is listed twice";
            // Steps past the closing backtick; otherwise the next search would take it for an
            // opening one.
            pos = end + 1;
        }
    }
    std::map<std::string, bool> known;
    for (const auto& a : layout::attributes()) known.emplace(std::string(a.name), a.creates);
    // This pass finds missing and wrongly marked names, and the loop after it finds names that
    // only the document has. Neither stops at the first difference, so one run reports them all.
    for (const auto& [name, creates] : known) {
        auto it = documented.find(name);
        if (it == documented.end()) ADD_FAILURE() << "'" << name << "' is not in the document";
        else EXPECT_EQ(it->second, creates) << "'" << name << "' is marked wrongly (* makes the component)";
    }
    for (const auto& [name, creates] : documented)
        if (!known.count(name)) ADD_FAILURE() << "the document lists '" << name << "', which the loader does not know";
}
