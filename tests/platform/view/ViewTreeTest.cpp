// Hierarchy, lookups, destruction and handles of the view tree.
#include "platform/view/Controls.h"
#include "platform/view/Picture.h"
#include "platform/view/View.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Checks the view tree on one small sample: Panel under the root holds Title and List, and List
// holds two views named Item and one named Two words. Each test builds its own copy, finds views
// by path, then moves, disables, tags or destroys them. Destruction has two steps, detaching at
// once and freeing in View::flushDestroyed(). The pending count is not tied to one tree, so the
// tests that destroy views flush before they end.
std::unique_ptr<View> sampleTree() {
    auto root = View::create("Root");
    View* panel = root->createChild("Panel");
    panel->createChild("Title");
    View* list = panel->createChild("List");
    list->createChild("Item");
    list->createChild("Item");
    list->createChild("Two words");
    return root;
}

} // namespace

TEST(ViewTree, PathLookups) {
    auto root = sampleTree();
    struct Case {
        // Paths start below the root, so Root appears only in the full path. A segment is a name,
        // a quoted name, a zero-based #n index or .. for the parent; the empty path is the
        // starting view itself.
        const char* path;
        const char* expected; // full path, or nullptr when missing
    };
    const Case cases[] = {
        {"Panel/Title", "Root/Panel/Title"},
        {"Panel/List/#1", "Root/Panel/List/Item"},
        {"#0/#1/#2", "Root/Panel/List/Two words"},
        {"Panel/List/\"Two words\"", "Root/Panel/List/Two words"},
        {"Panel/List/Two words", "Root/Panel/List/Two words"},
        {"Panel/List/../Title", "Root/Panel/Title"},
        {"", "Root"},
        {"Panel/Missing", nullptr},
        {"Panel/List/#3", nullptr},
        {"Panel/List/#x", nullptr},
        {"Panel/List/#99999999999999999999", nullptr},
        {"Panel/Title/Deeper", nullptr},
    };
    for (const auto& c : cases) {
        View* v = root->find(c.path);
        // A malformed or oversized index counts as missing, just like an unknown name: find()
        // returns null and get() throws for the same path.
        if (!c.expected) {
            EXPECT_EQ(v, nullptr) << c.path;
            EXPECT_THROW(root->get(c.path), ViewError) << c.path;
        } else {
            ASSERT_NE(v, nullptr) << c.path;
            EXPECT_EQ(v->fullPath(), c.expected) << c.path;
        }
    }
    // The index form picks the second of two equal names.
    EXPECT_NE(root->find("Panel/List/#0"), root->find("Panel/List/#1"));
}

TEST(ViewTree, FailedLookupsNameThePath) {
    auto root = sampleTree();
    try {
        root->get("Panel/Nope/Title");
        // FAIL returns from the test instead of throwing, so the catch below cannot swallow it.
        FAIL();
    } catch (const ViewError& e) {
        std::string msg = e.what();
        // The message has to name both the missing step and the last view that was found.
        EXPECT_NE(msg.find("'Nope'"), std::string::npos) << msg;
        EXPECT_NE(msg.find("Root/Panel"), std::string::npos) << msg;
    }
    try {
        // Title exists but has no Button; that is a ViewError too, and it names the view.
        root->get<Button>("Panel/Title");
        FAIL();
    } catch (const ViewError& e) {
        EXPECT_NE(std::string(e.what()).find("Root/Panel/Title"), std::string::npos) << e.what();
    }
}

TEST(ViewTree, DestroyDetachesAtOnceAndFreesAtEndOfFrame) {
    auto root = sampleTree();
    View* list = root->find("Panel/List");
    View* item = list->child(0);
    // The handles point at children of the view destroyed below and ref at that view itself. All
    // three must go stale at destroy(), before any memory is freed.
    ViewHandle handle(item);
    ViewHandle grandChildHandle(list->child(2));
    LifetimeRef ref = list->ref();
    ASSERT_EQ(list->childCount(), 3);

    list->destroy();
    EXPECT_EQ(root->find("Panel")->childCount(), 1);
    EXPECT_EQ(root->find("Panel/List"), nullptr);
    EXPECT_FALSE(handle);            // descendants die with it
    EXPECT_FALSE(grandChildHandle);
    EXPECT_TRUE(ref.expired());
    // Only the view that was destroyed is queued; its three children are not counted separately.
    EXPECT_EQ(View::pendingDestroyCount(), 1u);
    // The raw pointer is still usable here because freeing waits for flushDestroyed(). After the
    // flush it must not be touched.
    list->destroy(); // twice is harmless
    View::flushDestroyed();
    EXPECT_EQ(View::pendingDestroyCount(), 0u);
}

TEST(ViewTree, DestroyCallsComponentHooksOnce) {
    struct Probe : Component {
        int* destroyed;
        explicit Probe(int* d) : destroyed(d) {}
        void onDestroy() override { ++*destroyed; }
    };
    // Declared before the root, so it outlives the probes that write to it.
    int count = 0;
    auto root = sampleTree();
    root->find("Panel/List/#0")->addComponent<Probe>(&count);
    root->find("Panel")->addComponent<Probe>(&count);
    // One call reaches the probe on Panel and the one two levels below it.
    root->find("Panel")->destroy();
    root->find("Panel"); // already gone
    EXPECT_EQ(count, 2);
    View::flushDestroyed();
    EXPECT_EQ(count, 2);
}

TEST(ViewTree, ReparentAndSiblingOrder) {
    auto root = sampleTree();
    View* title = root->find("Panel/Title");
    View* list = root->find("Panel/List");
    // Index 0 puts Title in front of the three children already there. As the last of four it then
    // has index 3.
    title->setParent(list, false, 0);
    EXPECT_EQ(list->child(0), title);
    EXPECT_EQ(root->find("Panel")->childCount(), 1);
    title->setAsLastSibling();
    EXPECT_EQ(title->siblingIndex(), 3);
    // List is a child of Panel, so this would place Panel inside itself.
    EXPECT_THROW(root->find("Panel")->setParent(list), ViewError); // a cycle
}

TEST(ViewTree, ActivityNotifiesComponents) {
    struct Probe : Component {
        std::string* log;
        explicit Probe(std::string* l) : log(l) {}
        void onEnable() override { *log += "+"; }
        void onDisable() override { *log += "-"; }
    };
    std::string log;
    auto root = sampleTree();
    View* list = root->find("Panel/List");
    list->child(0)->addComponent<Probe>(&log);
    root->find("Panel")->setActive(false);
    EXPECT_FALSE(list->child(0)->activeInHierarchy());
    list->setActive(false); // already inactive in the hierarchy: no change
    root->find("Panel")->setActive(true);
    // Panel going off was the only real change for the item so far. Panel coming back on changes
    // nothing, since List is by then off itself, so the + has to wait until List is on again.
    EXPECT_EQ(log, "-");
    list->setActive(true);
    EXPECT_EQ(log, "-+");
}

TEST(ViewTree, Tags) {
    auto root = sampleTree();
    root->find("Panel/List/#0")->addTag("card");
    root->find("Panel/List/#2")->addTag("card");
    // A repeated tag has no further effect, so the search gives 2 views and not 3.
    root->find("Panel/List/#2")->addTag("card");
    EXPECT_EQ(root->findWithTag("card").size(), 2u);
    root->find("Panel/List/#0")->removeTag("card");
    EXPECT_EQ(root->findWithTag("card").size(), 1u);
}
