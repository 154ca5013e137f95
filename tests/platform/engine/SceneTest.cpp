/*
 * Checks the scene graph: component life cycle, activity, transforms, lookup, cloning and
 * destruction, all driven by hand through FrameDriver. Most life-cycle tests attach a Recorder,
 * which writes each hook it receives into the fixture's journal, and then compare the whole list,
 * so a missing, extra or misplaced call fails. Changes such as activation take effect inside the
 * call, while Start, the updates and deferred destruction need a Frame. The scene is global and
 * owns its objects, so the raw pointers here are good only until their object is destroyed or the
 * driver is reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"
#include "support/MathExpect.h"

using namespace Platform;

namespace {

// Records every life-cycle call into a shared journal, tagged with its object's name.
class Recorder : public ComponentT<Recorder> {
public:
    // The journal is borrowed and must outlive the component, whose OnDestroy still writes to it.
    // A clone writes to the same journal as its source.
    explicit Recorder(std::vector<std::string>* pJournal) : m_pJournal(pJournal) {}
    const char* TypeName() const override { return "Recorder"; }
    int m_nUpdates = 0;
protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { ++m_nUpdates; Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool b) override { Note(b ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Note("Quit"); }
private:
    // The name is read at the time of the call, so a clone's entries carry the clone's name.
    void Note(const char* sz) { m_pJournal->push_back(name() + ":" + sz); }
    std::vector<std::string>* m_pJournal;
};

class Plain : public Component {};  // cannot be copied by Instantiate

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { FrameDriver::ResetForTest(); }
    // Resetting here destroys the remaining objects while m_journal still exists. Left until after
    // the fixture, their last notes would go into a dead vector.
    void TearDown() override { FrameDriver::ResetForTest(); }
    std::vector<std::string> m_journal;
};

TEST_F(SceneTest, LifeCycleOrderAcrossFrames) {
    SceneObject* pObj = SceneObject::Create("A");
    pObj->AddComponent<Recorder>(&m_journal);
    // Adding to an active object runs Awake and OnEnable inside AddComponent; Start waits for the
    // first frame.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"A:Awake", "A:OnEnable"}));
    FrameDriver::Frame(0.016f);
    FrameDriver::Frame(0.016f);
    // Destruction is deferred: the object already reads as destroyed, yet it gets one more Update
    // and LateUpdate before OnDisable and OnDestroy at the end of the next frame.
    SceneObject::Destroy(pObj);
    EXPECT_TRUE(pObj->IsDestroyed());  // reads destroyed at once
    FrameDriver::Frame(0.016f);
    const std::vector<std::string> expected = {"A:Awake", "A:OnEnable", "A:Start", "A:Update", "A:LateUpdate",
                                               "A:Update", "A:LateUpdate", "A:Update", "A:LateUpdate",
                                               "A:OnDisable", "A:OnDestroy"};
    EXPECT_EQ(m_journal, expected);
    EXPECT_EQ(SceneObject::LiveCount(), 0u);
}

TEST_F(SceneTest, InactiveObjectDefersAwakeAndSkipsUpdate) {
    SceneObject* pObj = SceneObject::Create("A");
    // Deactivated before the component is added, so there is no moment at which Awake could run.
    // It comes with the first activation instead.
    pObj->SetActive(false);
    auto* pRec = pObj->AddComponent<Recorder>(&m_journal);
    FrameDriver::Frame(0.016f);
    EXPECT_TRUE(m_journal.empty());
    pObj->SetActive(true);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"A:Awake", "A:OnEnable"}));
    // Disabled before any frame has run while it was active, so it gets OnDisable but neither
    // Start nor Update.
    pRec->SetEnabled(false);
    FrameDriver::Frame(0.016f);
    EXPECT_EQ(pRec->m_nUpdates, 0);
    EXPECT_EQ(m_journal.back(), "A:OnDisable");
}

TEST_F(SceneTest, ParentDeactivationReachesChildren) {
    SceneObject* pParent = SceneObject::Create("P");
    SceneObject* pChild = SceneObject::Create("C", pParent->transform());
    pChild->AddComponent<Recorder>(&m_journal);
    // Drops the Awake and OnEnable of the setup, so that the next comparison sees only what the
    // parent causes.
    m_journal.clear();
    pParent->SetActive(false);
    EXPECT_FALSE(pChild->activeInHierarchy());
    // The child's own flag is untouched; only the answer that takes its ancestors into account
    // changes. That is why the parent alone can bring the child back.
    EXPECT_TRUE(pChild->activeSelf());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"C:OnDisable"}));
    pParent->SetActive(true);
    EXPECT_EQ(m_journal.back(), "C:OnEnable");
}

// Cached activity answers: every change must reach each object below the changed one (however
// deep, asked before or not), and leave the answers of other subtrees right.
TEST_F(SceneTest, ActivityAnswersFollowEveryChangeAboveThem) {
    SceneObject* pA = SceneObject::Create("A");
    SceneObject* pB = SceneObject::Create("B", pA->transform());
    SceneObject* pC = SceneObject::Create("C", pB->transform());
    SceneObject* pD = SceneObject::Create("D");
    SceneObject* pE = SceneObject::Create("E", pD->transform());
    // Asking is part of the test: each call leaves the five answers cached, so the next change
    // fails the test if it does not renew them. The line number tells which call failed.
    const auto expect = [&](int nLine, bool a, bool b, bool c, bool d, bool e) {
        SCOPED_TRACE(nLine);
        EXPECT_EQ(pA->activeInHierarchy(), a);
        EXPECT_EQ(pB->activeInHierarchy(), b);
        EXPECT_EQ(pC->activeInHierarchy(), c);
        EXPECT_EQ(pD->activeInHierarchy(), d);
        EXPECT_EQ(pE->activeInHierarchy(), e);
    };
    expect(__LINE__, true, true, true, true, true);  // all asked once: every answer is cached
    pA->SetActive(false);
    expect(__LINE__, false, false, false, true, true);
    pD->SetActive(false);
    expect(__LINE__, false, false, false, false, false);
    // B takes C along. Both are still active by their own flags, so from here on their answers
    // depend on D and E and no longer on A.
    ASSERT_TRUE(pB->transform()->SetParent(pE->transform(), false));  // under another inactive root
    pA->SetActive(true);
    expect(__LINE__, true, false, false, false, false);
    pD->SetActive(true);
    expect(__LINE__, true, true, true, true, true);
    // Turns off the middle of the chain: E, B and C go inactive, while D above them and A in the
    // other tree stay active.
    pE->SetActive(false);
    expect(__LINE__, true, false, false, true, false);
    // With no parent, B answers from its own flag alone and C follows it, although E is still
    // inactive.
    ASSERT_TRUE(pB->transform()->SetParent(nullptr, false));  // a root of its own
    expect(__LINE__, true, true, true, true, false);
    EXPECT_TRUE(pC->IsInScene());
}

TEST_F(SceneTest, TransformComposesThroughParents) {
    SceneObject* pParent = SceneObject::Create("P");
    pParent->transform()->SetLocalPosition({10, 0, 0});
    pParent->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    pParent->transform()->SetLocalScale({2, 2, 2});
    SceneObject* pChild = SceneObject::Create("C", pParent->transform());
    pChild->transform()->SetLocalPosition({0, 0, 1});
    // +z turned 90 degrees about up is +x; scaled by 2, offset by 10.
    EXPECT_EQ(pChild->transform()->position(), Vector3(12, 0, 0));
    EXPECT_EQ(pChild->transform()->lossyScale(), Vector3(2, 2, 2));
    // The way back: taking off the offset leaves (0, 0, 4), undoing the turn gives (-4, 0, 0), and
    // dividing by the scale of 2 gives (-2, 0, 0).
    pChild->transform()->SetPosition({10, 0, 4});
    EXPECT_EQ(pChild->transform()->localPosition(), Vector3(-2, 0, 0));
    EXPECT_EQ(pChild->transform()->InverseTransformPoint(pChild->transform()->TransformPoint({1, 2, 3})),
              Vector3(1, 2, 3));
}

// A parent that only moves, only turns or only scales (or does none of these) each shapes the
// child's world position, both ways.
TEST_F(SceneTest, EachPartOfAParentShapesTheChildsPosition) {
    struct Case { const char* szName; Vector3 pos; Quaternion rot; Vector3 scale; Vector3 world; };
    // The last column is where a child at local (1, 2, 3) ends up. For "turned", +z goes to +x and
    // +x goes to -z, which gives (3, 2, -1).
    const Case kCases[] = {
        {"none", {0, 0, 0}, Quaternion::identity, {1, 1, 1}, {1, 2, 3}},
        {"moved aside", {5, 0, 0}, Quaternion::identity, {1, 1, 1}, {6, 2, 3}},
        {"moved up", {0, 4, 0}, Quaternion::identity, {1, 1, 1}, {1, 6, 3}},
        {"moved back", {0, 0, -1}, Quaternion::identity, {1, 1, 1}, {1, 2, 2}},
        {"turned", {0, 0, 0}, Quaternion::Euler(0, 90, 0), {1, 1, 1}, {3, 2, -1}},
        {"scaled", {0, 0, 0}, Quaternion::identity, {2, 1, 1}, {2, 2, 3}},
        {"scaled in depth", {0, 0, 0}, Quaternion::identity, {1, 1, 0.5f}, {1, 2, 1.5f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        SceneObject* pParent = SceneObject::Create("P");
        pParent->transform()->SetLocalPosition(c.pos);
        pParent->transform()->SetLocalRotation(c.rot);
        pParent->transform()->SetLocalScale(c.scale);
        SceneObject* pChild = SceneObject::Create("C", pParent->transform());
        pChild->transform()->SetLocalPosition({1, 2, 3});
        EXPECT_TRUE(TestSupport::Vec3Near(pChild->transform()->position(), c.world));
        // Cleared first, so that the (1, 2, 3) expected below can come only from SetPosition and
        // not from the value set earlier.
        pChild->transform()->SetLocalPosition({0, 0, 0});
        pChild->transform()->SetPosition(c.world);
        EXPECT_TRUE(TestSupport::Vec3Near(pChild->transform()->localPosition(), Vector3(1, 2, 3)));
        // Takes the child with it, so each case starts without the objects of the one before.
        SceneObject::DestroyImmediate(pParent);
    }
}

// A world rotation set under an unturned parent, under a turned one, and with no parent reads
// back as set; the local one is what the parent leaves to turn.
TEST_F(SceneTest, WorldRotationReadsBackUnderAnyParent) {
    SceneObject* pRoot = SceneObject::Create("root");
    SceneObject* pTurned = SceneObject::Create("turned");
    pTurned->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    SceneObject* pUnder = SceneObject::Create("under root", pRoot->transform());
    SceneObject* pUnderTurned = SceneObject::Create("under turned", pTurned->transform());
    const Quaternion want = Quaternion::Euler(10, 30, 0);
    // The order matters: the root is turned first, so "under root" already has a turned parent
    // when its own world rotation is set.
    for (SceneObject* pObj : {pRoot, pUnder, pUnderTurned}) {
        SCOPED_TRACE(pObj->name());
        pObj->transform()->SetRotation(want);
        EXPECT_TRUE(pObj->transform()->rotation() == want);
    }
    // The local rotation is the inverse of the parent's times the world one, and the inverse of a
    // 90 degree turn about y is a turn by -90.
    EXPECT_TRUE(pUnderTurned->transform()->localRotation() == Quaternion::Euler(0, -90, 0) * want);
    pRoot->transform()->SetRotation(Quaternion::identity);
    // Has to be set again, since putting the root back to identity turned its child as well. Under
    // an unturned parent, local and world rotation agree.
    pUnder->transform()->SetRotation(want);
    EXPECT_TRUE(pUnder->transform()->localRotation() == want);
}

TEST_F(SceneTest, SetParentKeepsWorldOrLocalValues) {
    SceneObject* pParent = SceneObject::Create("P");
    pParent->transform()->SetLocalPosition({5, 0, 0});
    struct Case { bool bStays; Vector3 local; Vector3 world; };
    // The object starts at x = 1 and the parent is at x = 5. Keeping the world value makes the
    // local one 1 - 5 = -4; keeping the local value makes the world one 5 + 1 = 6.
    const Case kCases[] = {{true, {-4, 0, 0}, {1, 0, 0}}, {false, {1, 0, 0}, {6, 0, 0}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bStays);
        SceneObject* pObj = SceneObject::Create("O");
        pObj->transform()->SetLocalPosition({1, 0, 0});
        ASSERT_TRUE(pObj->transform()->SetParent(pParent->transform(), c.bStays));
        EXPECT_EQ(pObj->transform()->localPosition(), c.local);
        EXPECT_EQ(pObj->transform()->position(), c.world);
        SceneObject::DestroyImmediate(pObj);
    }
}

TEST_F(SceneTest, SetParentRefusesCycles) {
    SceneObject* pA = SceneObject::Create("A");
    SceneObject* pB = SceneObject::Create("B", pA->transform());
    // B is below A, so this would close a loop and a walk up the parents would not end. Being
    // one's own parent is the shortest such loop. A refused call leaves the tree as it was.
    EXPECT_FALSE(pA->transform()->SetParent(pB->transform()));
    EXPECT_FALSE(pA->transform()->SetParent(pA->transform()));
    EXPECT_EQ(pB->transform()->parent(), pA->transform());
}

TEST_F(SceneTest, FindByNamePathAndDepth) {
    SceneObject* pRoot = SceneObject::Create("Root");
    SceneObject* pA = SceneObject::Create("A", pRoot->transform());
    SceneObject* pB = SceneObject::Create("B", pA->transform());
    // A second "B", one level higher than the first, shows which of the two each kind of search
    // prefers.
    SceneObject* pB2 = SceneObject::Create("B", pRoot->transform());
    SceneObject* pHidden = SceneObject::CreatePersistentHost("Host");
    (void)pHidden;
    EXPECT_EQ(pRoot->transform()->Find("A/B"), pB->transform());
    // Find on a transform takes a path starting at its direct children, so a plain "B" does not
    // reach the one under A.
    EXPECT_EQ(pRoot->transform()->Find("B"), pB2->transform());
    EXPECT_EQ(pRoot->transform()->Find("A/X"), nullptr);
    EXPECT_EQ(pRoot->transform()->FindDeep("B"), pB->transform());  // depth-first: under A first
    EXPECT_EQ(SceneObject::Find("Root/A/B"), pB);
    EXPECT_EQ(SceneObject::Find("Host"), nullptr);                   // hidden objects are not found
    pA->SetActive(false);
    EXPECT_EQ(SceneObject::Find("Root/A/B"), nullptr);
    // The search over the scene takes a plain name at any depth but skips inactive branches, so
    // the B under A is passed over and the other one is found.
    EXPECT_EQ(SceneObject::Find("B"), pB2);
}

TEST_F(SceneTest, InstantiateCopiesTemplateTreeAndStartsLifeCycle) {
    auto pTemplate = SceneObject::CreateTemplate("T");
    pTemplate->AddComponent<Recorder>(&m_journal);
    pTemplate->AddComponent<Plain>();
    // A child made under a template stays out of the scene as well: it gets no life-cycle calls
    // and is not counted as live.
    SceneObject* pPart = SceneObject::Create("Part", pTemplate->transform());
    pPart->AddComponent<Recorder>(&m_journal);
    pPart->transform()->SetLocalPosition({0, 1, 0});
    EXPECT_TRUE(m_journal.empty());  // templates have no life cycle
    EXPECT_EQ(SceneObject::LiveCount(), 0u);

    TestSupport::LogCapture log;
    pTemplate->transform()->SetLocalPosition({3, 0, 0});
    // The component that cannot be copied is left out with a log message, and the rest of the tree
    // is still cloned.
    SceneObject* pCopy = SceneObject::Instantiate(*pTemplate);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->name(), "T(Clone)");
    EXPECT_NE(pCopy->GetComponent<Recorder>(), pTemplate->GetComponent<Recorder>());
    EXPECT_EQ(pCopy->GetComponent<Plain>(), nullptr);
    EXPECT_TRUE(log.Contains("cannot be copied"));
    Transform* pPartCopy = pCopy->transform()->Find("Part");
    ASSERT_NE(pPartCopy, nullptr);
    // The clone keeps the template's local values: the root at (3, 0, 0) plus the part at (0, 1,
    // 0).
    EXPECT_EQ(pPartCopy->position(), Vector3(3, 1, 0));
    EXPECT_EQ(SceneObject::LiveCount(), 2u);
    // The parent's hooks come before the child's. Only the root's name gets the suffix, and it is
    // in place before Awake runs.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"T(Clone):Awake", "T(Clone):OnEnable", "Part:Awake", "Part:OnEnable"}));
    // The template stays outside the scene and unchanged.
    EXPECT_FALSE(pTemplate->IsInScene());
    EXPECT_EQ(pTemplate->transform()->childCount(), 1);
}

TEST_F(SceneTest, InstantiateUnderParentKeepsLocalValues) {
    SceneObject* pOriginal = SceneObject::Create("O");
    SceneObject* pChild = SceneObject::Create("C", pOriginal->transform());
    pChild->AddComponent<Recorder>(&m_journal);
    pOriginal->transform()->SetLocalPosition({7, 0, 0});
    SceneObject* pParent = SceneObject::Create("P");
    pParent->transform()->SetLocalPosition({100, 0, 0});
    m_journal.clear();
    // The local position 7 is kept under the new parent at 100, so the world position becomes 107;
    // the original's place in the world is not preserved.
    SceneObject* pCopy = SceneObject::Instantiate(*pOriginal, pParent->transform());
    EXPECT_EQ(pCopy->transform()->localPosition(), Vector3(7, 0, 0));
    EXPECT_EQ(pCopy->transform()->position(), Vector3(107, 0, 0));
    ASSERT_NE(pCopy->transform()->Find("C"), nullptr);
    // The copy must hold a component of its own, not a pointer to the original's.
    EXPECT_NE(pCopy->GetComponentInChildren<Recorder>(), pChild->GetComponent<Recorder>());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"C:Awake", "C:OnEnable"}));
}

TEST_F(SceneTest, GetComponentInChildrenSkipsInactiveUnlessAsked) {
    SceneObject* pRoot = SceneObject::Create("R");
    SceneObject* pChild = SceneObject::Create("C", pRoot->transform());
    auto* pRec = pChild->AddComponent<Recorder>(&m_journal);
    pChild->SetActive(false);
    EXPECT_EQ(pRoot->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(pRoot->GetComponentInChildren<Recorder>(true), pRec);
    EXPECT_EQ(pRoot->GetComponentsInChildren<Recorder>(true).size(), 1u);
}

TEST_F(SceneTest, LoadSceneKeepsPersistentRoots) {
    SceneObject* pKeep = SceneObject::Create("Keep");
    SceneObject::Create("KeepChild", pKeep->transform());
    // Passing the child is enough to keep the whole tree, since the mark goes to its root.
    SceneObject::DontDestroyOnLoad(pKeep->transform()->GetChild(0)->gameObject());  // marks the root
    auto wpGone = SceneObject::Create("Gone")->Weak();
    SceneObject::CreatePersistentHost("Host");
    SceneObject::LoadScene();
    EXPECT_TRUE(wpGone.expired());
    // Keep, KeepChild and the persistent host remain. The unmarked object is gone as soon as
    // LoadScene returns, with no frame needed.
    EXPECT_EQ(SceneObject::LiveCount(), 3u);
}

TEST_F(SceneTest, DestroyedComponentIsGoneAfterFrame) {
    SceneObject* pObj = SceneObject::Create("A");
    auto* pRec = pObj->AddComponent<Recorder>(&m_journal);
    // Held weakly because the frame below frees the component, after which pRec must not be
    // touched.
    auto wp = pRec->Weak();
    SceneObject::Destroy(pRec);
    EXPECT_NE(pObj->GetComponent<Recorder>(), nullptr);  // until the frame ends
    FrameDriver::Frame(0.016f);
    EXPECT_TRUE(wp.expired());
    EXPECT_EQ(pObj->GetComponent<Recorder>(), nullptr);
    // Only the component was destroyed; its object stays and can still be asked for components.
    EXPECT_EQ(m_journal.back(), "A:OnDestroy");
}

TEST_F(SceneTest, PauseAndQuitHooksReachActiveComponents) {
    SceneObject* pA = SceneObject::Create("A");
    pA->AddComponent<Recorder>(&m_journal);
    SceneObject* pB = SceneObject::Create("B");
    pB->AddComponent<Recorder>(&m_journal);
    // Deactivated before the journal is cleared, so B's OnDisable is not in the list. It then
    // misses the pause and quit hooks, but still gets OnDestroy because it had been awake.
    pB->SetActive(false);
    m_journal.clear();
    FrameDriver::Pause(true);
    FrameDriver::Pause(false);
    // Quit calls the hook first and then takes the scene down, which is where the OnDisable and
    // OnDestroy entries come from.
    FrameDriver::Quit();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"A:Pause", "A:Resume", "A:Quit", "A:OnDisable", "A:OnDestroy", "B:OnDestroy"}));
    EXPECT_EQ(SceneObject::LiveCount(), 0u);
}

TEST_F(SceneTest, FixedRunAdvancesClocksAndStopsAtQuit) {
    class Quitter : public Component {
    protected:
        void Update() override { if (Time::frameCount() == 3) Application::Quit(); }
    };
    SceneObject::Create("Q")->AddComponent<Quitter>();
    // Up to 10 frames are asked for, but Quit is called in frame 3. That frame is still counted,
    // so the result is 3 and the clock stands at 3 * 0.5 = 1.5.
    EXPECT_EQ(FrameDriver::RunFixed(10, 0.5f), 3);
    EXPECT_EQ(Time::frameCount(), 3);
    EXPECT_FLOAT_EQ(Time::time(), 1.5f);
}

TEST_F(SceneTest, ExceptionInUpdateIsLoggedAndFrameGoesOn) {
    class Thrower : public Component {
    protected:
        void Update() override { throw std::runtime_error("boom"); }
    };
    TestSupport::LogCapture log;
    SceneObject::Create("X")->AddComponent<Thrower>();
    auto* pRec = SceneObject::Create("A")->AddComponent<Recorder>(&m_journal);
    FrameDriver::Frame(0.016f);
    EXPECT_TRUE(log.Contains("boom", ILogSink::Error));
    // The exception ends only the call that threw: Frame returns normally and the other object
    // gets its update in the same frame.
    EXPECT_EQ(pRec->m_nUpdates, 1);
}

}  // namespace

// The frame driver keeps its component list between frames: every change of the scene's shape
// made between two frames must show in the next one, and a steady scene is walked as it was.
TEST_F(SceneTest, KeptComponentListFollowsEveryChangeBetweenFrames) {
    SceneObject* pA = SceneObject::Create("A");
    SceneObject* pB = SceneObject::Create("B");
    Recorder* pRa = pA->AddComponent<Recorder>(&m_journal);
    // Runs one frame and returns how many updates the component got in it: 1 when it is listed
    // once, 0 when it is left out, and 2 would mean that it is listed twice. The component must
    // survive that frame, as it is read afterwards.
    auto updates = [&](Recorder* p) {
        const int n = p->m_nUpdates;
        FrameDriver::Frame(0.016f);
        return p->m_nUpdates - n;
    };
    EXPECT_EQ(updates(pRa), 1);
    EXPECT_EQ(updates(pRa), 1);  // steady
    Recorder* pRb = pB->AddComponent<Recorder>(&m_journal);
    EXPECT_EQ(updates(pRb), 1) << "a component added between frames";
    pB->SetActive(false);
    EXPECT_EQ(updates(pRb), 0) << "its object deactivated";
    pB->SetActive(true);
    EXPECT_EQ(updates(pRb), 1) << "and active again";
    SceneObject* pChild = SceneObject::Create("C", pB->transform());
    Recorder* pRc = pChild->AddComponent<Recorder>(&m_journal);
    EXPECT_EQ(updates(pRc), 1);
    pA->SetActive(false);
    // No component is added or removed here, so the kept list has to notice a change of parent
    // alone. The child leaves active B for inactive A.
    ASSERT_TRUE(pChild->transform()->SetParent(pA->transform(), true));
    EXPECT_EQ(updates(pRc), 0) << "moved under an inactive parent";
    pA->SetActive(true);
    EXPECT_EQ(updates(pRc), 1);
    SceneObject::Destroy(pRc);
    // The component is destroyed within this frame, so pRc must not be used from here on.
    FrameDriver::Frame(0.016f);
    const int nAfter = pRa->m_nUpdates;
    EXPECT_EQ(updates(pRa), 1);
    EXPECT_EQ(pRa->m_nUpdates, nAfter + 1);
    // The child now hangs under A, so only B and its own recorder go. They go outside a frame, and
    // the next walk must not meet the freed component.
    SceneObject::DestroyImmediate(pB);
    EXPECT_EQ(updates(pRa), 1) << "the rest goes on after an object is destroyed between frames";
}
