// Scroll views: drag routing between a horizontal pager and a vertical list
// inside it, the Dragging flag and the load-more marker; the endless-list
// rule and its page-load sequence.
#include "ShellFixture.h"

#include "shell/EndlessList.h"
#include "shell/MyScrollView.h"

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// A pager of two pages; the first page holds a vertical list whose fourth
// ancestor is the pager (List -> Holder -> Page0 -> Content -> Pager).
const char* kNestedScene = R"(<scene>
  <view path="Pager" size="1000,1600" color="#000000" pager="horizontal" content="Pager/Content" mask="true"/>
  <view path="Pager/Content" anchor="stretch" size="0,0"/>
  <view path="Pager/Content/Page0" size="1000,1600" color="#101010"/>
  <view path="Pager/Content/Page0/Holder" anchor="stretch" size="0,0"/>
  <view path="Pager/Content/Page0/Holder/List" size="800,1200" color="#202020" scroll="vertical"
        content="Pager/Content/Page0/Holder/List/Content" mask="true" controller="nestedScrollHandler"/>
  <view path="Pager/Content/Page0/Holder/List/Content" anchor="top" pivot="0.5,1" size="800,3000"/>
  <view path="Pager/Content/Page0/Holder/List/Content/EndlessImage" anchor="top" size="96,96" active="false"/>
  <view path="Pager/Content/Page0/Holder/List/Content/Row" anchor="top" pos="0,-400" size="800,300" color="#303030"/>
  <view path="Pager/Content/Page1" size="1000,1600" color="#404040"/>
</scene>)";

// Loads the nested scene and keeps pointers to the views that the drag tests watch. They point
// into the scene held by the fixture, so they are good only as long as this object lives and no
// other scene is loaded.
struct NestedScene {
    ShellFixture f;
    View* pagerContent;
    View* listContent;
    nestedScrollHandler* handler;
    NestedScene() {
        f.scene("Nested", kNestedScene);
        f.driver->advance(0.1);
        pagerContent = &f.root().get("Pager/Content");
        listContent = &f.root().get("Pager/Content/Page0/Holder/List/Content");
        handler = &f.root().get<nestedScrollHandler>("Pager/Content/Page0/Holder/List");
    }
};

TEST(NestedScrollHandler, RoutesDragsByDirection) {
    struct Case {
        const char* what;
        float dx, dy;
        bool pagerMoves, listMoves;
    };
    // Neither drag is perfectly straight: 500 along one axis and 30 or 40 along the other. The
    // larger part decides which of the two views moves.
    const Case cases[] = {
        {"horizontal drag turns the page", -500.f, 40.f, true, false},
        {"vertical drag scrolls the list", 30.f, 500.f, false, true},
    };
    for (const auto& c : cases) {
        NestedScene s;
        Vec2 pager0 = s.pagerContent->anchoredPosition();
        Vec2 list0 = s.listContent->anchoredPosition();
        // Starts on a row inside the list, so the list's handler gets the drag first and has to
        // pass a horizontal one on to the pager.
        s.f.driver->drag("Pager/Content/Page0/Holder/List/Content/Row", c.dx, c.dy);
        // Time for the page or the list to come to rest before the positions are compared.
        s.f.driver->advance(1.0);
        // Compares whether the view moved with whether it should have. That covers both directions
        // of the mistake: the right view standing still and the other one moving along.
        EXPECT_EQ(s.pagerContent->anchoredPosition().x != pager0.x, c.pagerMoves) << c.what;
        EXPECT_EQ(s.listContent->anchoredPosition().y != list0.y, c.listMoves) << c.what;
        // Both flags must be cleared once the drag ends, or the next drag would start with the
        // route of this one.
        EXPECT_FALSE(s.handler->routeToParent) << c.what;
        EXPECT_FALSE(s.handler->Dragging) << c.what;
    }
}

// The pointer is moved by hand, frame by frame, because the flags have to be read while the finger
// is still down.
TEST(NestedScrollHandler, DraggingFlagAndLoaderDuringOwnDrag) {
    NestedScene s;
    Engine& e = s.f.driver->engine();
    View& loader = s.f.root().get("Pager/Content/Page0/Holder/List/Content/EndlessImage");
    Vec2 p = s.f.root().get("Pager/Content/Page0/Holder/List/Content/Row").worldPosition();
    e.pointerDown(p);
    s.f.driver->frame();
    // Five steps of 40 make an upward drag of 200, and the pointer is released at that same point.
    for (int i = 1; i <= 5; ++i) {
        e.pointerMove({p.x, p.y + 40.f * i});
        s.f.driver->frame();
    }
    EXPECT_TRUE(s.handler->Dragging);
    EXPECT_FALSE(s.handler->routeToParent);
    EXPECT_TRUE(loader.activeSelf()); // content taller than the view
    e.pointerUp({p.x, p.y + 200.f});
    s.f.driver->frame();
    EXPECT_FALSE(s.handler->Dragging);
}

// Counted from List, D is the first ancestor, C the second, B the third and A the fourth. The
// scroll view on B is therefore passed over and only A is found. The nested scene keeps the same
// distance between list and pager; a pager placed nearer would not be reached.
TEST(NestedScrollHandler, EnclosingHandlersStartAtTheFourthAncestor) {
    auto root = View::create("Root");
    View* a = root->createChild("A");
    a->addComponent<ScrollView>();
    View* b = a->createChild("B");
    b->addComponent<ScrollView>(); // third ancestor of D's child: skipped
    View* c = b->createChild("C");
    View* d = c->createChild("D");
    View* list = d->createChild("List");
    auto handlers = nestedScrollHandler::enclosingHandlers(*list, PointerKind::Drag);
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_EQ(&handlers[0]->view(), a);
}

// canRefresh also acts: when the content is taller than the view and the loader is hidden, it
// shows the loader and returns true. A loader that is already shown gives false, so true means
// that this very call brought it up.
TEST(MyScrollView, CanRefreshOnlyWhenContentOutgrowsTheView) {
    struct Case {
        float contentHeight;
        bool loaderActive;
        bool shows;
    };
    const Case cases[] = {{3000.f, false, true}, {500.f, false, false}, {3000.f, true, false}};
    for (const auto& c : cases) {
        auto root = View::create("List");
        root->setSizeDelta({800.f, 1200.f});
        auto& scroll = root->addComponent<ScrollView>();
        View* content = root->createChild("Content");
        content->setSizeDelta({800.f, c.contentHeight});
        scroll.setContent(content);
        View* loader = content->createChild("EndlessImage");
        loader->setActive(c.loaderActive);
        EXPECT_EQ(canRefresh(scroll), c.shows) << c.contentHeight;
        // After the call the loader is active if it was before or if the call showed it. Short
        // content must leave it hidden.
        EXPECT_TRUE(loader->activeSelf() == (c.loaderActive || c.shows));
    }
}

// A list as the screens build them: no picture on the list or its content,
// rows of 300 with gaps of 40, a background beneath the list.
const char* kGappedList = R"(<scene>
  <view path="Background" anchor="stretch" size="0,0" color="#000000"/>
  <view path="List" size="800,1000" scroll="vertical" content="List/Content" mask="true" CTRL/>
  <view path="List/Content" anchor="topStretch" pivot="0.5,1" size="0,0" flow="vertical" spacing="0,40"
        padding="0,0,0,0" childAlign="top" fit="height"/>
  <view path="List/Content/A" size="800,300" color="#303030" button="true"/>
  <view path="List/Content/B" size="800,300" color="#303030" button="true"/>
  <view path="List/Content/C" size="800,300" color="#303030" button="true"/>
  <view path="List/Content/D" size="800,300" color="#303030" button="true"/>
  <view path="List/Content/E" size="800,300" color="#303030" button="true"/>
</scene>)";

// A drag scrolls the list wherever in the list it starts: on a row, in the
// gap between two rows, or at the side of the rows, with either kind of
// scroll view.
TEST(ScrollViews, TakeDragsOverTheirWholeArea) {
    struct Case {
        const char* where;
        // With rows of 300 and gaps of 40, the first row covers 0 to 300 and the second begins at
        // 340. So 150 is the middle of a row and 320 the middle of a gap, where no row is there to
        // receive the press.
        float x, yBelowTop; // from the list's centre line and its top edge
    };
    const Case cases[] = {{"on a row", 0.f, 150.f}, {"in the gap between two rows", 0.f, 320.f}};
    // Once as a plain scroll view and once with the nested handler, which replaces the CTRL mark
    // in the scene text.
    for (const char* ctrl : {"", R"(controller="nestedScrollHandler")"}) {
        for (const auto& c : cases) {
            ShellFixture f;
            std::string xml = kGappedList;
            xml.replace(xml.find("CTRL"), 4, ctrl);
            f.scene("Gapped", xml);
            f.driver->advance(0.1);
            View& list = f.root().get("List");
            View& content = f.root().get("List/Content");
            Rect b = list.worldBounds();
            float y0 = content.anchoredPosition().y;
            // World y grows upwards, so the distance from the top edge is subtracted from the top
            // of the bounds.
            f.driver->dragAt({b.center().x + c.x, b.y + b.height - c.yBelowTop}, 0.f, 400.f);
            f.driver->advance(0.05);
            // The content is 5 * 300 + 4 * 40 = 1660 high in a view of 1000, so it has 660 to
            // scroll. A drag of 400 must move it by more than 100; the exact distance is left
            // open.
            EXPECT_GT(content.anchoredPosition().y, y0 + 100.f) << c.where << " " << ctrl;
        }
    }
}

TEST(EndlessList, RuleTable) {
    struct Case {
        float V, H, y;
        bool loader, dragging, load;
    };
    // V + y > H + 150 and y > H - V, loader shown, not dragging.
    const Case cases[] = {
        {1200, 3000, 1951, true, false, true},  // pulled 151 past the end
        {1200, 3000, 1950, true, false, false}, // exactly 150: not yet
        {1200, 3000, 1951, false, false, false}, {1200, 3000, 1951, true, true, false},
        {1200, 1000, 200, true, false, true},   // short list pulled up
        {1200, 1000, -300, true, false, false}, // pulled the other way
    };
    // Worked through: 1200 + 1951 = 3151 is more than 3000 + 150, while 1950 gives exactly 3150
    // and doesn't load. The short list passes with 1200 + 200 = 1400 over 1150. Pulled the other
    // way, it gives 1200 - 300 = 900 and fails.
    for (const auto& c : cases)
        EXPECT_EQ(EndlessList::shouldLoad(c.V, c.H, c.y, c.loader, c.dragging), c.load)
            << c.V << " " << c.H << " " << c.y << " " << c.loader << " " << c.dragging;
}

// Content of 3000 in a view of 1200 ends at a position of 1800, so a load needs more than 1950.
// The loader starts hidden, as it does until a drag shows it.
const char* kListScene = R"(<scene>
  <view path="List" size="800,1200" color="#202020" scroll="vertical" content="List/Content" mask="true"
        controller="MyScrollView"/>
  <view path="List/Content" anchor="top" pivot="0.5,1" size="800,3000"/>
  <view path="List/Content/EndlessImage" anchor="top" size="96,96" active="false"/>
  <view path="List/Content/Row0" anchor="top" pos="0,-200" size="800,160"/>
  <view path="List/Content/Row1" anchor="top" pos="0,-400" size="800,160"/>
</scene>)";

TEST(EndlessList, LoadsTheNextPageAfterTheLoaderTurns) {
    ShellFixture f;
    f.scene("List", kListScene);
    auto& scroll = f.root().get<ScrollView>("List");
    View& content = f.root().get("List/Content");
    View& loader = f.root().get("List/Content/EndlessImage");
    std::vector<int> pages;
    // The page size is 12 and the callback receives the offset of the page to append. The first
    // page counts as present, so the first load asks for offset 12 and not 0.
    EndlessList list(scroll, 12, [&](int offset) { pages.push_back(offset); });

    // Nothing while the loader is hidden, even when pulled far enough.
    content.setAnchoredPosition({0.f, 2000.f});
    EXPECT_FALSE(list.check());
    loader.setActive(true);
    content.setAnchoredPosition({0.f, 1000.f}); // not at the end
    // 1200 + 1000 = 2200 stays below 3150, so a visible loader alone is not enough.
    EXPECT_FALSE(list.check());

    content.setAnchoredPosition({0.f, 2000.f});
    // At 2000 the sum is 3200, past 3150, and check() starts the load and reports it.
    ASSERT_TRUE(list.check());
    // The content is held at 1950, which keeps the loader in view while it turns. Scrolling is
    // switched off so that the list can't be dragged away meanwhile.
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 3000.f - 1200.f + 150.f);
    EXPECT_FALSE(scroll.scrollingEnabled());
    EXPECT_FALSE(list.check()); // one load at a time
    // After 0.45 s the loader has turned well past 100 degrees but the page is not yet asked for;
    // at 0.55 s it is. The callback comes at the end of the turn and not at its start.
    f.driver->advance(0.45);
    EXPECT_TRUE(pages.empty());
    EXPECT_LT(loader.rotation(), -100.f);
    f.driver->advance(0.1);
    EXPECT_EQ(pages, std::vector<int>{12});
    EXPECT_EQ(list.offset(), 12);
    // Scrolling returns and the loader is turned back to 0, ready for the next page.
    EXPECT_TRUE(scroll.scrollingEnabled());
    EXPECT_FLOAT_EQ(loader.rotation(), 0.f);
}

TEST(EndlessList, PullingPastTheEndLoadsOnceTheDragEnds) {
    ShellFixture f;
    f.scene("List", kListScene);
    auto& scroll = f.root().get<ScrollView>("List");
    View& loader = f.root().get("List/Content/EndlessImage");
    std::vector<int> pages;
    {
        // The helper lives only in this block. Its end must also end the watching, since the
        // scroll view outlives it.
        EndlessList list(scroll, 12, [&](int offset) { pages.push_back(offset); });
        // From here on, scrolling itself leads to the check; the test never calls check().
        list.watchScrolling();
        f.driver->drag("List", 0.f, 2500.f);
        EXPECT_TRUE(loader.activeSelf()); // shown when the drag began
        f.driver->advance(1.0);
        // One entry, although the list goes on moving after the release: a single pull must not
        // load several pages.
        EXPECT_EQ(pages, std::vector<int>{12});
    }
    // A helper that is gone no longer reacts to scrolling.
    f.root().get("List/Content").setAnchoredPosition({0.f, 100.f});
    // The same drag that loaded a page above, so an unchanged list of pages shows that the helper
    // no longer listens.
    f.driver->drag("List", 0.f, 2500.f);
    f.driver->advance(1.0);
    EXPECT_EQ(pages, std::vector<int>{12});
}

TEST(EndlessList, NoLoadWhileDraggingAndClearKeepsOnlyTheLoader) {
    ShellFixture f;
    f.scene("List", kListScene);
    auto& scroll = f.root().get<ScrollView>("List");
    View& content = f.root().get("List/Content");
    View& loader = f.root().get("List/Content/EndlessImage");
    int loads = 0;
    EndlessList list(scroll, 10, [&](int) { ++loads; });
    loader.setActive(true);
    content.setAnchoredPosition({0.f, 2000.f});
    // Set by hand to stand for a finger still on the list. Loader and position already allow a
    // load, so the flag alone holds it back.
    f.root().get<MyScrollView>("List").Dragging = true;
    EXPECT_FALSE(list.check());
    f.root().get<MyScrollView>("List").Dragging = false;
    // A load is now under way, and clear() arrives before the loader has finished its turn.
    ASSERT_TRUE(list.check());

    list.clear();
    // About twice the time a load takes, so a callback that was still waiting would have run by
    // now.
    f.driver->advance(1.0);
    EXPECT_EQ(loads, 0); // the abandoned page is not appended
    // The rows are removed but the loader stays as the same view, because the next pages need it
    // again. It is hidden until a drag shows it.
    EXPECT_EQ(content.childCount(), 1);
    EXPECT_EQ(content.child(0), &loader);
    EXPECT_FALSE(loader.activeSelf());
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 0.f);
    // Back to the start together with the position, so the refilled list asks for its second page
    // next and doesn't skip any.
    EXPECT_EQ(list.offset(), 0);
    // The load had switched scrolling off and its own end never comes, so clear() has to switch it
    // on again, or the list would stay stuck.
    EXPECT_TRUE(scroll.scrollingEnabled());
}

} // namespace
} // namespace tavrin::test
