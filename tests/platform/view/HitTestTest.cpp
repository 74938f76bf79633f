// Hit testing and pointer dispatch, including drags passed between nested
// scroll views.
#include "platform/view/Controls.h"
#include "platform/view/EventSystem.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Builds small view trees in code and checks which view a point hits, then feeds pointer presses,
// moves and releases to an EventSystem and checks which button or scroll view reacts. box() places
// a tappable rectangle by its lower left corner, canvas() supplies the root, and hitName() turns a
// hit into text. The dispatch tests share a fixture that owns the root and an event system of its
// own. Two of the scroll tests drive the global event system instead and must take the root out of
// it before the fixture frees the tree.
View* box(View& parent, const char* name, Vec2 pos, Vec2 size) {
    View* v = parent.createChild(name);
    v->setAnchors({0, 0}, {0, 0});
    v->setPivot({0, 0});
    v->setAnchoredPosition(pos);
    v->setSizeDelta(size);
    v->addComponent<Picture>();
    return v;
}

// The pivot is the lower left corner, so test points read directly as root coordinates. The root
// gets no Picture and is no tap surface itself: (900, 900) lies inside its 1000 by 1000 area and
// still hits nothing.
std::unique_ptr<View> canvas() {
    auto root = View::create("Root");
    root->setPivot({0, 0});
    root->setSizeDelta({1000, 1000});
    return root;
}

// A miss has a null view and becomes "-", so the tables can expect it like a view name.
std::string hitName(View& root, Vec2 p) {
    HitResult r = hitTest(root, p);
    return r.view ? r.view->name() : "-";
}

} // namespace

TEST(HitTest, Table) {
    struct Case {
        const char* name;
        // Runs once A and B are in the tree, so it can look them up by name or add views over
        // them.
        std::function<void(View&)> setup;
        Vec2 point;
        const char* expected;
    };
    const Case cases[] = {
        {"plain", [](View&) {}, {150, 150}, "A"},
        {"outside everything", [](View&) {}, {900, 900}, "-"},
        {"later sibling on top", [](View&) {}, {250, 250}, "B"},
        {"only earlier sibling there", [](View&) {}, {110, 110}, "A"},
        {"inactive top view", [](View& r) { r.find("B")->setActive(false); }, {250, 250}, "A"},
        {"not a tap surface", [](View& r) { r.find("B")->component<Picture>()->setRaycastTarget(false); }, {250, 250}, "A"},
        {"child on top of parent", [](View& r) { box(*r.find("A"), "A1", {0, 0}, {20, 20}); }, {105, 105}, "A1"},
        {"group passes taps",
         [](View& r) { r.find("B")->addComponent<OpacityGroup>().setBlocksTaps(false); }, {250, 250}, "A"},
        {"non-interactable group still blocks",
         [](View& r) { r.find("B")->addComponent<OpacityGroup>().setInteractable(false); }, {250, 250}, "B"},
        {"scaled to zero", [](View& r) { r.find("B")->setLocalScale(0); }, {250, 250}, "A"},
        {"scaled up reaches further", [](View& r) { r.find("B")->setLocalScale(2); }, {550, 550}, "B"},
        {"rotated 45: corner of bounds misses",
         [](View& r) {
             // With the pivot in the middle and the position at (300, 300), B covers 200..400
             // before turning. Turned by 45 degrees it is a diamond reaching about 141 from the
             // centre along each axis. The point (205, 205) has a summed distance of 95 + 95 =
             // 190, so it misses B and falls through to A.
             View* b = r.find("B");
             b->setPivot({0.5f, 0.5f});
             b->setAnchoredPosition({300, 300});
             b->setRotation(45);
         },
         {205, 205}, "A"},
        {"rotated 45: centre hits",
         [](View& r) {
             View* b = r.find("B");
             b->setPivot({0.5f, 0.5f});
             b->setAnchoredPosition({300, 300});
             b->setRotation(45);
         },
         {300, 300}, "B"},
        {"masked child outside the mask",
         [](View& r) {
             // A clips its children to 100..300. The child starts 150 in from A's corner and
             // covers 250..550, so (400, 400) lies in the child yet outside the mask.
             r.find("A")->addComponent<Mask>();
             box(*r.find("A"), "Outside", {150, 150}, {300, 300});
             r.find("B")->setActive(false);
         },
         {400, 400}, "-"},
        {"masked child inside the mask",
         [](View& r) {
             r.find("A")->addComponent<Mask>();
             box(*r.find("A"), "Outside", {150, 150}, {300, 300});
             // B is a later sibling that also covers (260, 260), so it would win over A's child if
             // left active.
             r.find("B")->setActive(false);
         },
         {260, 260}, "Outside"},
        {"label is no surface by default",
         [](View& r) {
             // Text is the newest child of the root and covers 100..150, so it would win at (120,
             // 120) if a Label took taps without a Picture.
             View* t = r.createChild("Text");
             t->setAnchors({0, 0}, {0, 0});
             t->setPivot({0, 0});
             t->setAnchoredPosition({100, 100});
             t->setSizeDelta({50, 50});
             t->addComponent<Label>("hi");
         },
         {120, 120}, "A"},
    };
    for (const auto& c : cases) {
        // Setups alter the tree, so each case gets a fresh one. A covers 100..300 and B 200..400
        // on both axes; (250, 250) lies in both, and B wins there unless the setup takes it out.
        auto root = canvas();
        box(*root, "A", {100, 100}, {200, 200});
        box(*root, "B", {200, 200}, {200, 200});
        c.setup(*root);
        EXPECT_EQ(hitName(*root, c.point), c.expected) << c.name;
    }
}

TEST(HitTest, AlphaThresholdUsesTheSampler) {
    PictureAsset::Init init;
    init.key = "Test/half";
    init.width = 10;
    init.height = 10;
    auto pic = std::make_shared<const PictureAsset>(init);
    // Left half transparent.
    assets::setAlphaSampler([](const PictureAsset&, int x, int) { return x < 5 ? 0.f : 1.f; });
    auto root = canvas();
    View* a = box(*root, "A", {0, 0}, {100, 100});
    // B lies exactly over A, so a point that B rejects shows up as a hit on A.
    View* b = box(*root, "B", {0, 0}, {100, 100});
    b->component<Picture>()->setSprite(pic);
    b->component<Picture>()->setAlphaHitThreshold(0.5f);
    // The view is 100 wide and the picture 10 pixels, so x = 20 falls on pixel column 2 with alpha
    // 0, below the threshold. x = 80 falls on column 8 with alpha 1.
    EXPECT_EQ(hitName(*root, {20, 50}), "A");
    EXPECT_EQ(hitName(*root, {80, 50}), "B");
    (void)a;
    // The sampler is global state, so it is removed before other tests run.
    assets::setAlphaSampler(nullptr);
}

namespace {

struct DispatchFixture : ::testing::Test {
    // Declared before events and therefore destroyed after it, so the raw pointer passed to
    // setRoots() stays valid as long as the event system lives.
    std::unique_ptr<View> root = canvas();
    EventSystem events;
    void SetUp() override { events.setRoots({root.get()}); }
    void tapAt(Vec2 p) {
        events.pointerDown(p);
        events.pointerUp(p);
    }
    void dragFrom(Vec2 p, Vec2 d, int steps = 5) {
        events.pointerDown(p);
        for (int i = 1; i <= steps; ++i) events.pointerMove(p + d * (static_cast<float>(i) / steps));
        events.pointerUp(p + d);
    }
};

} // namespace

TEST_F(DispatchFixture, ClickReachesTheButtonThroughItsChildren) {
    View* button = box(*root, "Button", {100, 100}, {200, 100});
    int clicks = 0;
    button->addComponent<Button>().onClick().add([&] { ++clicks; });
    // The icon has its own Picture and takes the hit at (120, 120), so the click has to travel up
    // to the parent that holds the Button.
    box(*button, "Icon", {10, 10}, {50, 50});
    tapAt({120, 120}); // on the icon
    tapAt({250, 150}); // on the button
    tapAt({500, 500}); // on nothing
    EXPECT_EQ(clicks, 2);

    // Released elsewhere: no click.
    events.pointerDown({120, 120});
    events.pointerUp({600, 600});
    EXPECT_EQ(clicks, 2);

    // A covering view takes the tap.
    box(*root, "Cover", {0, 0}, {1000, 1000});
    // Cover is the last child of the root and lies over the button. It has no Button, and the tap
    // must not pass through it.
    tapAt({120, 120});
    EXPECT_EQ(clicks, 2);
}

TEST_F(DispatchFixture, DisabledButtonsAbsorbButDoNotAct) {
    View* button = box(*root, "Button", {100, 100}, {200, 100});
    auto& b = button->addComponent<Button>();
    int clicks = 0;
    b.onClick().add([&] { ++clicks; });
    // Three taps give one click. First the button's own flag is off, then the flag is on but the
    // group on the root disables what lies below it, and only the last tap finds both on.
    b.setInteractable(false);
    tapAt({150, 150});
    b.setInteractable(true);
    auto& group = root->addComponent<OpacityGroup>();
    group.setInteractable(false);
    tapAt({150, 150});
    group.setInteractable(true);
    tapAt({150, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(DispatchFixture, ButtonReplacingItsActionsDuringAClick) {
    View* button = box(*root, "Button", {100, 100}, {200, 100});
    auto& b = button->addComponent<Button>();
    std::string log;
    b.onClick().add([&] {
        log += "first;";
        // Replaces the actions while they are running. The first tap still finishes the old list,
        // giving first and also; the second tap finds only the new action.
        b.onClick().set([&] { log += "second;"; });
    });
    b.onClick().add([&] { log += "also;"; });
    tapAt({150, 150});
    tapAt({150, 150});
    EXPECT_EQ(log, "first;also;second;");
}

namespace {

// A vertical list (inner) inside a horizontal pager (outer).
struct NestedScroll {
    // The pointers are borrowed from the tree given to buildNested() and are valid only while that
    // root lives.
    View* outer;
    View* outerContent;
    View* inner;
    View* innerContent;
    PagedScrollView* pager;
    ScrollView* list;
};

NestedScroll buildNested(View& root) {
    NestedScroll n;
    n.outer = box(root, "Pager", {0, 0}, {1000, 1000});
    n.pager = &n.outer->addComponent<PagedScrollView>();
    n.outerContent = n.outer->createChild("Pages");
    n.pager->setContent(n.outerContent);
    for (int i = 0; i < 3; ++i) n.outerContent->createChild("Page" + std::to_string(i));
    n.inner = box(*n.outerContent->child(0), "List", {0, 0}, {1000, 1000});
    // Stretches the list over page 0, replacing the fixed placement from box().
    n.inner->setAnchors({0, 0}, {1, 1});
    n.inner->setSizeDelta({0, 0});
    n.list = &n.inner->addComponent<ScrollView>();
    n.list->setMovement(ScrollView::Movement::Clamped);
    n.innerContent = n.inner->createChild("Content");
    // Pinned to the top edge, so y = 0 shows the top and a growing y moves the content up. With
    // 3000 of content in a list 1000 high, the end lies at y = 2000.
    n.innerContent->setAnchors({0, 1}, {1, 1});
    n.innerContent->setPivot({0.5f, 1});
    n.innerContent->setSizeDelta({0, 3000});
    n.list->setContent(n.innerContent);
    root.forceLayout();
    return n;
}

} // namespace

TEST_F(DispatchFixture, DragsGoToTheScrollViewOfTheirAxis) {
    auto& global = EventSystem::global();
    global.setRoots({root.get()});
    NestedScroll n = buildNested(*root);
    int pageChanges = 0;
    n.pager->onPageChanged().add([&](int) { ++pageChanges; });
    int listDrags = 0;
    n.list->onBeginDrag().add([&](const PointerEvent&) { ++listDrags; });

    // Vertical drag: the list scrolls up by the drag, the pager stays.
    global.pointerDown({500, 500});
    // Ten moves of 30 make 300, and the content must follow by that whole distance, with nothing
    // lost at the start of the drag.
    for (int i = 1; i <= 10; ++i) global.pointerMove({500, 500.f + 30.f * i});
    global.pointerUp({500, 800});
    EXPECT_EQ(listDrags, 1);
    EXPECT_NEAR(n.innerContent->anchoredPosition().y, 300, 0.5);
    EXPECT_NEAR(n.outerContent->anchoredPosition().x, 0, 0.01);

    // Horizontal drag over the list: passed on to the pager, which snaps to page 1.
    global.pointerDown({800, 500});
    // The finger drifts 5 upwards while going 400 to the left, so a small cross movement must not
    // give the drag to the list.
    for (int i = 1; i <= 10; ++i) global.pointerMove({800.f - 40.f * i, 505});
    global.pointerUp({400, 505});
    EXPECT_EQ(listDrags, 1);
    // The snap advances in update(), so one second of frames is played. A page is 1000 wide, which
    // puts page 1 at x = -1000.
    for (int f = 0; f < 60; ++f) n.pager->update(1.0 / 60);
    EXPECT_EQ(n.pager->currentPage(), 1);
    EXPECT_EQ(pageChanges, 1);
    EXPECT_NEAR(n.outerContent->anchoredPosition().x, -1000, 0.01);

    // With scrolling off, a vertical drag also goes to the pager (and moves nothing).
    n.pager->goToPage(0, false);
    n.list->setScrollingEnabled(false);
    float before = n.innerContent->anchoredPosition().y;
    global.pointerDown({500, 500});
    for (int i = 1; i <= 10; ++i) global.pointerMove({500, 500.f + 30.f * i});
    global.pointerUp({500, 800});
    EXPECT_FLOAT_EQ(n.innerContent->anchoredPosition().y, before);
    // Must happen before the fixture frees the root, or the global event system would keep a
    // dangling pointer.
    global.setRoots({});
}

TEST_F(DispatchFixture, ElasticEdgesSpringBackAndInertiaDecays) {
    NestedScroll n = buildNested(*root);
    n.list->setMovement(ScrollView::Movement::Elastic);
    auto& global = EventSystem::global();
    global.setRoots({root.get()});
    // Pull down past the top: the content follows less than the finger.
    global.pointerDown({500, 500});
    for (int i = 1; i <= 10; ++i) global.pointerMove({500, 500.f - 40.f * i});
    float pulled = n.innerContent->anchoredPosition().y;
    EXPECT_LT(pulled, 0.f);
    EXPECT_GT(pulled, -400.f);
    global.pointerUp({500, 100});
    // The spring also works through update(), here over two seconds of frames.
    for (int f = 0; f < 120; ++f) n.list->update(1.0 / 60);
    EXPECT_NEAR(n.innerContent->anchoredPosition().y, 0, 0.5);

    // A flick keeps moving after release and comes to rest.
    global.pointerDown({500, 200});
    for (int i = 1; i <= 6; ++i) {
        global.pointerMove({500, 200.f + 50.f * i});
        // Frames run between the moves so that the list has elapsed time from which to take a
        // speed.
        n.list->update(1.0 / 60);
    }
    global.pointerUp({500, 500});
    float released = n.innerContent->anchoredPosition().y;
    EXPECT_GT(n.list->velocity().y, 0.f);
    for (int f = 0; f < 600; ++f) n.list->update(1.0 / 60);
    EXPECT_GT(n.innerContent->anchoredPosition().y, released + 10.f);
    // Exactly 0, so the decay has to end in a full stop and not merely shrink towards zero.
    EXPECT_EQ(n.list->velocity().y, 0.f);
    EXPECT_LE(n.innerContent->anchoredPosition().y, 2000.5f); // never rests past the end

    // With scrolling off the content stays where it is put, past the edge too.
    n.innerContent->setAnchoredPosition({0, 2150});
    n.list->setScrollingEnabled(false);
    for (int f = 0; f < 60; ++f) n.list->update(1.0 / 60);
    EXPECT_FLOAT_EQ(n.innerContent->anchoredPosition().y, 2150);
    // Once scrolling is on again, the overshoot of 2150 - 2000 = 150 is pulled back to the end.
    n.list->setScrollingEnabled(true);
    for (int f = 0; f < 120; ++f) n.list->update(1.0 / 60);
    EXPECT_NEAR(n.innerContent->anchoredPosition().y, 2000, 0.5);
    global.setRoots({});
}

TEST(ScrollViewPosition, NormalizedPositionRoundTrips) {
    auto root = canvas();
    NestedScroll n = buildNested(*root);
    // Position 1 is the top and 0 the bottom, so y = (1 - position) * 2000, and 0.5 gives 1000.
    EXPECT_NEAR(n.list->verticalNormalizedPosition(), 1.f, 1e-4); // top
    n.list->setVerticalNormalizedPosition(0.f);
    EXPECT_NEAR(n.innerContent->anchoredPosition().y, 2000, 0.01); // bottom
    n.list->setVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(n.innerContent->anchoredPosition().y, 1000, 0.01);
    EXPECT_NEAR(n.list->verticalNormalizedPosition(), 0.5f, 1e-4);
}
