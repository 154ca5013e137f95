/*
 * Checks the object tree that the interface is built from: lookup, parent links, visibility,
 * clicks, disposal and the display objects behind the nodes. Parents hold their children by
 * shared_ptr, while a child's parent() is a raw pointer that must be cleared when the parent goes.
 * Many tests therefore keep an extra pointer to a node, change or drop the tree around it, and
 * then look at what the node still reports. MakeTree supplies the shared sample tree, and
 * LogCapture shows that a refused call was reported as well as ignored.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/SceneObject.h"
#include "platform/uikit/GObject.h"
#include "support/LogCapture.h"
#include "UikitFixture.h"

using namespace Platform::UI;
using UikitTest::UikitFixture;

namespace {

struct GObjectTest : UikitFixture {
    // root
    //   window (component)
    //     title (text)
    //     content (component)
    //       content (text)
    //   status (text)
    std::shared_ptr<GComponent> MakeTree() {
        // Just the root is returned; the inner nodes live through their parents, so dropping the
        // root frees whatever the test does not hold itself. The component and the text inside it
        // are both named content, which the path and id tests depend on.
        auto pRoot = std::make_shared<GComponent>("root");
        auto pWindow = std::make_shared<GComponent>("window");
        auto pContent = std::make_shared<GComponent>("content");
        pContent->AddChild(std::make_shared<GTextField>("content"));
        pWindow->AddChild(std::make_shared<GTextField>("title"));
        pWindow->AddChild(pContent);
        pRoot->AddChild(pWindow);
        pRoot->AddChild(std::make_shared<GTextField>("status"));
        return pRoot;
    }
};

TEST_F(GObjectTest, LookupByNameAndPath) {
    auto pRoot = MakeTree();
    // A null strFound means the path must find nothing, and strKind is then unused.
    struct Case { const char* strPath; const char* strFound; const char* strKind; };
    const Case kCases[] = {
        {"window", "window", "component"},
        {"status", "status", "text"},
        {"window.title", "title", "text"},
        {"window.content", "content", "component"},
        {"window.content.content", "content", "text"},
        {"title", nullptr, nullptr},                // only direct children by plain name
        {"window.missing", nullptr, nullptr},
        {"status.x", nullptr, nullptr},             // a text has no children
        {"window..title", nullptr, nullptr},
        {".window", nullptr, nullptr},
        {"window.", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strPath);
        std::shared_ptr<GObject> p = pRoot->GetChildByPath(c.strPath);
        if (!c.strFound) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->name(), c.strFound);
        // KindName is compared as a C string by its characters; EXPECT_EQ would compare addresses.
        EXPECT_STREQ(p->KindName(), c.strKind);
    }
    EXPECT_EQ(pRoot->GetChild("window")->name(), "window");
    EXPECT_EQ(pRoot->GetChildAt(1)->name(), "status");
    // The root has two children, so index 2 is the first one past the end.
    EXPECT_EQ(pRoot->GetChildAt(2), nullptr);
    EXPECT_EQ(pRoot->GetChildAt(-1), nullptr);
    EXPECT_EQ(pRoot->GetChild<GTextField>("window"), nullptr);  // wrong kind reads as missing
}

TEST_F(GObjectTest, ChildrenMoveBetweenParentsAndCyclesAreRefused) {
    auto pA = std::make_shared<GComponent>("a");
    auto pB = std::make_shared<GComponent>("b");
    auto pChild = std::make_shared<GTextField>("c");
    pA->AddChild(pChild);
    // Adding to a second parent takes the child out of the first, so a node is not listed under
    // two parents.
    pB->AddChild(pChild);
    EXPECT_EQ(pA->numChildren(), 0);
    EXPECT_EQ(pB->numChildren(), 1);
    EXPECT_EQ(pChild->parent(), pB.get());

    pA->AddChild(pB);
    TestSupport::LogCapture log;
    // b already sits inside a, so accepting this would close a loop of shared_ptrs and leave
    // parent walks without an end. The call must change nothing: b keeps its one text child and a
    // stays without a parent.
    pB->AddChild(pA);  // a would contain itself
    EXPECT_TRUE(log.Contains("own descendant"));
    EXPECT_EQ(pB->numChildren(), 1);
    EXPECT_EQ(pA->parent(), nullptr);
    // Adding an object to itself is the shortest such loop; the one child counted afterwards is b.
    pA->AddChild(pA);
    EXPECT_EQ(pA->numChildren(), 1);

    pChild->RemoveFromParent();
    EXPECT_EQ(pChild->parent(), nullptr);
    EXPECT_EQ(pB->numChildren(), 0);
}

TEST_F(GObjectTest, ControllerPages) {
    Controller ctrl("ctrlOp", {"one", "two", "three"});
    EXPECT_EQ(ctrl.selectedIndex(), 0);
    ctrl.SetSelectedIndex(2);
    EXPECT_EQ(ctrl.selectedIndex(), 2);
    EXPECT_EQ(ctrl.selectedPage(), "three");
    ctrl.SetSelectedPage("two");
    EXPECT_EQ(ctrl.selectedIndex(), 1);
    ctrl.SetSelectedIndex(1);  // same page: no change
    // The two changes are 0 to 2 and 2 to 1; selecting page 1 again adds none.
    EXPECT_EQ(ctrl.changeCount(), 2);

    TestSupport::LogCapture log;
    // Valid indexes are 0 to 2, so 3 is the nearest bad one above. A bad index is refused rather
    // than clamped, which would have moved the selection to 0 or 2.
    for (int nBad : {-1, 3, 100}) {
        SCOPED_TRACE(nBad);
        ctrl.SetSelectedIndex(nBad);
        EXPECT_EQ(ctrl.selectedIndex(), 1);
    }
    ctrl.SetSelectedPage("four");
    EXPECT_EQ(ctrl.selectedIndex(), 1);
    // Three bad indexes and one unknown page name, with one error logged for each.
    EXPECT_EQ(log.Count(Platform::ILogSink::Error), 4u);

    Controller unnamed("ctrlLoading", std::vector<std::string>(2), 5);  // a start page outside the range
    EXPECT_EQ(unnamed.selectedIndex(), 0);
    EXPECT_EQ(unnamed.selectedPage(), "");
}

TEST_F(GObjectTest, ClickHandlersRunInOrderAndMayRemoveThemselvesOrDisposeTheObject) {
    auto pButton = std::make_shared<GButton>("btnOk");
    std::vector<int> lstRan;
    int nSecond = 0;
    // The first handler needs the id of the second, which does not exist yet. Capturing nSecond by
    // reference lets it read the id at click time.
    pButton->AddClick([&] { lstRan.push_back(1); pButton->RemoveClick(nSecond); });
    nSecond = pButton->AddClick([&] { lstRan.push_back(2); });
    pButton->AddClick([&] { lstRan.push_back(3); });
    // A null handler is not registered, and 0 is returned in place of an id.
    EXPECT_EQ(pButton->AddClick(nullptr), 0);

    pButton->InvokeClick();  // removal takes effect from the next click
    EXPECT_EQ(lstRan, (std::vector<int>{1, 2, 3}));
    lstRan.clear();
    pButton->InvokeClick();
    EXPECT_EQ(lstRan, (std::vector<int>{1, 3}));

    // A close button that disposes its window while the window holds the last reference.
    auto pWindow = std::make_shared<GComponent>("tipWindow");
    auto pClose = std::make_shared<GButton>("btnClose");
    pWindow->AddChild(pClose);
    std::weak_ptr<GButton> wpClose = pClose;
    int nAfter = 0;
    // Captures the test's own pWindow by reference, so the reset really drops the test's hold on
    // the window in the middle of the click.
    pClose->AddClick([&] { pWindow->Dispose(); pWindow.reset(); });
    pClose->AddClick([&] { ++nAfter; });
    pClose.reset();
    // The temporary from lock() keeps the button alive until this statement ends, so InvokeClick
    // does not run on a freed object. After that nothing owns the button, and the weak pointer has
    // expired.
    wpClose.lock()->InvokeClick();
    EXPECT_EQ(nAfter, 1);      // collected before the dispose, so it still runs
    EXPECT_TRUE(wpClose.expired());
}

TEST_F(GObjectTest, ThrowingClickHandlerIsLoggedAndTheOthersRun) {
    auto pButton = std::make_shared<GButton>("btnCancel");
    int nRan = 0;
    // The exception must stop at InvokeClick: the second handler still runs, and the error line
    // carries the object's name and the exception text.
    pButton->AddClick([] { throw std::runtime_error("boom"); });
    pButton->AddClick([&] { ++nRan; });
    TestSupport::LogCapture log;
    pButton->InvokeClick();
    EXPECT_EQ(nRan, 1);
    EXPECT_TRUE(log.Contains("btnCancel failed: boom", Platform::ILogSink::Error));
}

TEST_F(GObjectTest, DisposeClearsTheSubtree) {
    auto pRoot = MakeTree();
    // Held separately so that both nodes can still be inspected after the window has left the
    // tree.
    auto pWindow = pRoot->GetChild<GComponent>("window");
    auto pTitle = pWindow->GetChild("title");
    int nClicks = 0;
    pTitle->AddClick([&] { ++nClicks; });
    pWindow->data = 42;
    pWindow->Dispose();
    EXPECT_TRUE(pWindow->isDisposed());
    EXPECT_TRUE(pTitle->isDisposed());
    EXPECT_EQ(pRoot->GetChild("window"), nullptr);
    EXPECT_EQ(pWindow->numChildren(), 0);
    EXPECT_FALSE(pWindow->data.has_value());
    // A click on a disposed object must not reach handlers added before the disposal.
    pTitle->InvokeClick();
    EXPECT_EQ(nClicks, 0);
    pRoot->AddChild(pWindow);  // a disposed object cannot come back
    // The one child left is status.
    EXPECT_EQ(pRoot->numChildren(), 1);
    pWindow->Dispose();  // twice is harmless
}

TEST_F(GObjectTest, VisibilityFollowsParentsAndTheDisplayObject) {
    auto pRoot = MakeTree();
    auto pContent = pRoot->GetChildByPath("window.content.content");
    EXPECT_TRUE(pContent->visibleInHierarchy());
    pRoot->GetChild("window")->SetVisible(false);
    // visible() is the node's own flag and stays true; visibleInHierarchy() also depends on the
    // ancestors, so hiding the window turns it false.
    EXPECT_TRUE(pContent->visible());
    EXPECT_FALSE(pContent->visibleInHierarchy());
    pContent->SetVisible(false);
    EXPECT_FALSE(pContent->displayObject()->visible());
    ASSERT_NE(pContent->displayObject()->gameObject(), nullptr);

    pContent->SetSize(-5, 12);
    // A negative width is clamped to 0, and the valid height in the same call still applies.
    EXPECT_EQ(pContent->width(), 0.f);
    EXPECT_EQ(pContent->height(), 12.f);
}

TEST_F(GObjectTest, GraphHolderKeepsDataAndShowsAWrappedObject) {
    auto pHolder = std::make_shared<GGraph>("holder");
    EXPECT_EQ(pHolder->dataParam1, 0);
    EXPECT_EQ(pHolder->dataParam2, 0);
    // An empty holder shows a plain DisplayObject rather than null, so callers can use
    // displayObject() without a check.
    EXPECT_STREQ(pHolder->displayObject()->KindName(), "DisplayObject");

    Platform::SceneObject* pModel = Platform::SceneObject::Create("Hero001");
    auto pWrapper = std::make_shared<GoWrapper>(pModel);
    pHolder->SetNativeObject(pWrapper);
    pHolder->dataParam1 = 10101;
    pHolder->dataParam2 = 20202;
    pHolder->data = std::make_shared<std::string>("model");
    auto* pShown = dynamic_cast<GoWrapper*>(pHolder->displayObject());
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(pShown->wrapTarget(), pModel);
    // any_cast needs the exact stored type, here the shared_ptr and not the string; a different
    // type would throw.
    EXPECT_EQ(*std::any_cast<std::shared_ptr<std::string>>(pHolder->data), "model");

    // The model is destroyed elsewhere: the wrapper reads as empty instead of dangling.
    Platform::SceneObject::Destroy(pModel);
    // Checked before the destroy queue is processed: the wrapper must read as empty from the
    // Destroy call on, not just once the object is really gone.
    EXPECT_EQ(pShown->wrapTarget(), nullptr);
    Platform::SceneObject::ProcessDestroyQueue();
    EXPECT_EQ(pShown->wrapTarget(), nullptr);

    auto pImage = std::make_shared<Image>();
    pHolder->SetNativeObject(pImage);
    EXPECT_EQ(pHolder->displayObject(), pImage.get());
    // Null brings back the plain DisplayObject and counts as a change, so wrapper, image and null
    // make three.
    pHolder->SetNativeObject(nullptr);
    ASSERT_NE(pHolder->displayObject(), nullptr);
    EXPECT_STREQ(pHolder->displayObject()->KindName(), "DisplayObject");
    EXPECT_EQ(pHolder->nativeObjectChanges(), 3);
}

TEST_F(GObjectTest, FullScreenTakesTheRootSize) {
    GRoot::inst().SetContentScaleFactor(1280, 720);
    // The scale is 2560 / 1280 = 2, so the root measures 1280 by 720 in design units, not screen
    // pixels.
    GRoot::inst().SetScreenSize(2560, 1440);
    auto pView = std::make_shared<GComponent>("Main");
    // The size comes from GRoot, not from a parent: the view has not been added to anything yet.
    pView->MakeFullScreen();
    EXPECT_FLOAT_EQ(pView->width(), 1280.f);
    EXPECT_FLOAT_EQ(pView->height(), 720.f);
    GRoot::inst().AddChild(pView);
    EXPECT_EQ(GRoot::inst().GetChild("Main"), pView);
}

TEST_F(GObjectTest, AChildHeldElsewhereOutlivesItsDroppedParent) {
    auto pRoot = MakeTree();
    // Keeps the title alone; the reset below then frees the root, the window and the other nodes.
    std::shared_ptr<GObject> pTitle = pRoot->GetChildByPath("window.title");
    pRoot.reset();  // the whole view goes without Dispose
    EXPECT_EQ(pTitle->parent(), nullptr);
    pTitle->RemoveFromParent();  // must not touch the freed parent
    auto pNew = std::make_shared<GComponent>("new");
    pNew->AddChild(pTitle);
    EXPECT_EQ(pTitle->parent(), pNew.get());
}

TEST_F(GObjectTest, IdsTellSameNamedObjectsApart) {
    auto pRoot = MakeTree();
    auto pOuter = pRoot->GetChildByPath("window.content");
    auto pInner = pRoot->GetChildByPath("window.content.content");
    EXPECT_EQ(pOuter->name(), pInner->name());
    // Names may repeat within a tree, so code that must tell two nodes apart has to use the id.
    EXPECT_NE(pOuter->id(), pInner->id());
    EXPECT_FALSE(pOuter->id().empty());
}

}  // namespace
