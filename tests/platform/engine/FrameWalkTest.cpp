#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "platform/engine/ComponentList.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"

using namespace Platform;

// The frame calls only the live entries of its per-phase lists, trusting the list's flags. These
// cases change the scene from inside the frame's calls and between frames, and hold the calls to
// those of the reference walk (a copy of the scene taken when the frame begins), in order.
namespace {

using Journal = std::vector<std::string>;

// Notes Update and LateUpdate under its tag; Update runs the test's action for the frame, if any.
class Probe : public ComponentT<Probe> {
public:
    Probe(Journal* pJournal, std::string strTag, bool* pGone = nullptr)
        : m_pJournal(pJournal), m_strTag(std::move(strTag)), m_pGone(pGone) {}
    ~Probe() override {
        if (m_pGone != nullptr) *m_pGone = true;
    }
    const char* TypeName() const override { return "Probe"; }
    std::function<void()> fnOnUpdate;
    bool bThrow = false;

protected:
    void Update() override {
        m_pJournal->push_back(m_strTag + ":U");
        if (bThrow) throw std::runtime_error("probe " + m_strTag + " threw");
        if (fnOnUpdate) {
            const auto fn = std::move(fnOnUpdate);  // once; the action may destroy this component
            fn();
        }
    }
    void LateUpdate() override { m_pJournal->push_back(m_strTag + ":L"); }
    void OnDisable() override { m_pJournal->push_back(m_strTag + ":off"); }

private:
    Journal* m_pJournal;
    std::string m_strTag;
    bool* m_pGone;
};

using Driver = void (*)(float);
constexpr Driver kList = &FrameDriver::Frame;
constexpr Driver kWalk = &FrameDriver::FrameByWalkForTest;

// Roots P0..P5, each with a probe p0..p5 and a child K0..K5 with a probe k0..k5: the walk order
// is p0 k0 p1 k1 ... p5 k5.
class FrameWalkTest : public ::testing::Test {
public:  // the cases' actions reach the scene through the fixture
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }

    void Build() {
        m_lstRoots.clear();
        m_lstKids.clear();
        m_lstProbes.clear();
        m_lstKidProbes.clear();
        for (int i = 0; i < 6; ++i) {
            SceneObject* pRoot = SceneObject::Create("P" + std::to_string(i));
            SceneObject* pKid = SceneObject::Create("K" + std::to_string(i), pRoot->transform());
            m_lstRoots.push_back(pRoot);
            m_lstKids.push_back(pKid);
            m_lstProbes.push_back(pRoot->AddComponent<Probe>(&m_journal, "p" + std::to_string(i)));
            m_lstKidProbes.push_back(pKid->AddComponent<Probe>(&m_journal, "k" + std::to_string(i)));
        }
    }

    // Two frames with the driver: the first runs the case's action from p2's Update.
    Journal Play(Driver fnFrame, const std::function<void(FrameWalkTest&)>& fnAction) {
        FrameDriver::ResetForTest();
        m_journal.clear();
        Build();
        fnFrame(0.016f);  // every probe started
        m_journal.clear();
        m_lstProbes[2]->fnOnUpdate = [this, fnAction] { fnAction(*this); };
        for (int i = 0; i < 2; ++i) {
            fnFrame(0.016f);
            m_journal.push_back("--");
        }
        return m_journal;
    }

    static Journal FirstFrame(const Journal& journal) {
        return Journal(journal.begin(), std::find(journal.begin(), journal.end(), "--"));
    }

    Journal m_journal;
    std::vector<SceneObject*> m_lstRoots;
    std::vector<SceneObject*> m_lstKids;
    std::vector<Probe*> m_lstProbes;
    std::vector<Probe*> m_lstKidProbes;
};

TEST_F(FrameWalkTest, ChangesFromAnUpdateReachTheRestOfTheFrameAsTheReferenceWalk) {
    using T = FrameWalkTest;
    struct Case {
        const char* strName;
        std::function<void(T&)> fnAction;
        Journal lstFrame1;  // the first frame's calls, exactly
    };
    const Case kCases[] = {
        {"a later component disabled by another's Update",
         [](T& t) { t.m_lstProbes[4]->SetEnabled(false); },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "p4:off", "k2:U", "p3:U", "k3:U", "k4:U", "p5:U", "k5:U",
          "p0:L", "k0:L", "p1:L", "k1:L", "p2:L", "k2:L", "p3:L", "k3:L", "k4:L", "p5:L", "k5:L"}},
        {"an earlier component disabled: its late call goes",
         [](T& t) { t.m_lstProbes[0]->SetEnabled(false); },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "p0:off", "k2:U", "p3:U", "k3:U", "p4:U", "k4:U", "p5:U", "k5:U",
          "k0:L", "p1:L", "k1:L", "p2:L", "k2:L", "p3:L", "k3:L", "p4:L", "k4:L", "p5:L", "k5:L"}},
        {"a later object deactivated, with its child",
         [](T& t) { t.m_lstRoots[3]->SetActive(false); },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "p3:off", "k3:off", "k2:U", "p4:U", "k4:U", "p5:U", "k5:U",
          "p0:L", "k0:L", "p1:L", "k1:L", "p2:L", "k2:L", "p4:L", "k4:L", "p5:L", "k5:L"}},
        {"its own object deactivated and a later one activated again",
         [](T& t) {
             t.m_lstRoots[2]->SetActive(false);
             t.m_lstKids[4]->SetActive(false);
             t.m_lstKids[4]->SetActive(true);
         },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "p2:off", "k2:off", "k4:off", "p3:U", "k3:U", "p4:U", "k4:U", "p5:U", "k5:U",
          "p0:L", "k0:L", "p1:L", "k1:L", "p3:L", "k3:L", "p4:L", "k4:L", "p5:L", "k5:L"}},
        {"a later object destroyed at once",
         [](T& t) { SceneObject::DestroyImmediate(t.m_lstRoots[4]); },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "k4:off", "p4:off", "k2:U", "p3:U", "k3:U", "p5:U", "k5:U",
          "p0:L", "k0:L", "p1:L", "k1:L", "p2:L", "k2:L", "p3:L", "k3:L", "p5:L", "k5:L"}},
        {"its own object destroyed at once",
         [](T& t) { SceneObject::DestroyImmediate(t.m_lstRoots[2]); },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "k2:off", "p2:off", "p3:U", "k3:U", "p4:U", "k4:U", "p5:U", "k5:U",
          "p0:L", "k0:L", "p1:L", "k1:L", "p3:L", "k3:L", "p4:L", "k4:L", "p5:L", "k5:L"}},
        {"a later component moved before the one updating",
         [](T& t) { t.m_lstKids[5]->transform()->SetParent(t.m_lstRoots[0]->transform()); },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "k2:U", "p3:U", "k3:U", "p4:U", "k4:U", "p5:U", "k5:U",
          "p0:L", "k0:L", "p1:L", "k1:L", "p2:L", "k2:L", "p3:L", "k3:L", "p4:L", "k4:L", "p5:L", "k5:L"}},
        {"a later component disabled, moved and enabled again",
         [](T& t) {
             t.m_lstKidProbes[3]->SetEnabled(false);
             t.m_lstKids[3]->transform()->SetParent(t.m_lstRoots[5]->transform());
             t.m_lstKidProbes[3]->SetEnabled(true);
         },
         {"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "k3:off", "k2:U", "p3:U", "k3:U", "p4:U", "k4:U", "p5:U", "k5:U",
          "p0:L", "k0:L", "p1:L", "k1:L", "p2:L", "k2:L", "p3:L", "k3:L", "p4:L", "k4:L", "p5:L", "k5:L"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const Journal walk = Play(kWalk, c.fnAction);
        const Journal list = Play(kList, c.fnAction);
        EXPECT_EQ(list, walk);
        EXPECT_EQ(FirstFrame(list), c.lstFrame1);
    }
}

// The list holds a component taken out during the frame until the frame ends: its owner's
// destruction frees nothing the walk still stands on, and nothing calls it after.
TEST_F(FrameWalkTest, AComponentDestroyedDuringTheWalkIsNeverCalledAndGoesWithTheFrame) {
    Build();
    FrameDriver::Frame(0.016f);
    bool bGone = false;
    SceneObject* pDoomed = SceneObject::Create("Doomed");
    std::weak_ptr<Component> wpDoomed = pDoomed->AddComponent<Probe>(&m_journal, "d", &bGone)->Weak();
    FrameDriver::Frame(0.016f);  // d started
    m_journal.clear();
    bool bGoneInFrame = true;
    m_lstProbes[1]->fnOnUpdate = [&] { SceneObject::DestroyImmediate(pDoomed); };
    m_lstProbes[5]->fnOnUpdate = [&] { bGoneInFrame = bGone; };
    FrameDriver::Frame(0.016f);
    EXPECT_FALSE(bGoneInFrame) << "freed while the frame's walk could still reach it";
    EXPECT_TRUE(bGone) << "kept past the frame";
    EXPECT_TRUE(wpDoomed.expired());
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "d:U"), 0);
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "d:L"), 0);
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "d:off"), 1);
    FrameDriver::Frame(0.016f);
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "p5:U"), 2);
}

// Components disabled and enabled again, or hidden and shown as a pool does, in any order and
// any number of times, are called in the scene's order; the list's labels run short and are
// spaced out again while components come in between the same two neighbours.
TEST_F(FrameWalkTest, ComponentsEnabledAgainKeepTheirPlaceInTheScene) {
    auto updates = [&] {
        m_journal.clear();
        FrameDriver::Frame(0.016f);
        Journal lst;
        for (const std::string& s : m_journal)
            if (s.size() > 2 && s.compare(s.size() - 2, 2, ":U") == 0) lst.push_back(s.substr(0, s.size() - 2));
        return lst;
    };
    Build();
    updates();
    m_lstProbes[1]->SetEnabled(false);
    m_lstKidProbes[3]->SetEnabled(false);
    m_lstRoots[4]->SetActive(false);
    EXPECT_EQ(updates(), (Journal{"p0", "k0", "k1", "p2", "k2", "p3", "p5", "k5"}));
    m_lstRoots[4]->SetActive(true);  // in reverse order of their places
    m_lstKidProbes[3]->SetEnabled(true);
    m_lstProbes[1]->SetEnabled(true);
    EXPECT_EQ(updates(), (Journal{"p0", "k0", "p1", "k1", "p2", "k2", "p3", "k3", "p4", "k4", "p5", "k5"}));

    // Objects placed one by one at the front of the same parent: each goes between the parent's
    // component and the one placed before, halving the room there.
    std::vector<Probe*> lstFront;
    for (int i = 0; i < 80; ++i) {
        SceneObject* p = SceneObject::Create("F" + std::to_string(i), m_lstRoots[2]->transform());
        p->transform()->SetSiblingIndex(0);
        lstFront.push_back(p->AddComponent<Probe>(&m_journal, "f" + std::to_string(i)));
    }
    Journal lstExpected{"p0", "k0", "p1", "k1", "p2"};
    for (int i = 79; i >= 0; --i) lstExpected.push_back("f" + std::to_string(i));
    for (const char* s : {"k2", "p3", "k3", "p4", "k4", "p5", "k5"}) lstExpected.push_back(s);
    updates();  // their first frame: started
    EXPECT_EQ(updates(), lstExpected);

    // A seeded shuffle of hides, shows, disables and enables between frames and from inside the
    // frame's calls: every frame's calls are those of the reference walk.
    std::vector<Probe*> lstAll = lstFront;
    lstAll.insert(lstAll.end(), m_lstProbes.begin(), m_lstProbes.end());
    lstAll.insert(lstAll.end(), m_lstKidProbes.begin(), m_lstKidProbes.end());
    std::mt19937 rng(7);
    auto toggle = [&] {
        Probe* p = lstAll[std::uniform_int_distribution<size_t>(0, lstAll.size() - 1)(rng)];
        if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) p->SetEnabled(!p->enabled());
        else p->gameObject()->SetActive(!p->gameObject()->activeSelf());
    };
    for (int nFrame = 0; nFrame < 40; ++nFrame) {
        SCOPED_TRACE("frame " + std::to_string(nFrame));
        for (int i = 0; i < 6; ++i) toggle();
        for (int i = 0; i < 3; ++i) {
            Probe* p = lstAll[std::uniform_int_distribution<size_t>(0, lstAll.size() - 1)(rng)];
            p->fnOnUpdate = [&] { toggle(); toggle(); };
        }
        // The reference's calls, with the same toggles: the rng and the actions are replayed.
        const std::mt19937 rngAt = rng;
        std::vector<std::pair<bool, bool>> lstState;
        std::vector<bool> lstHasAction;
        for (Probe* p : lstAll) {
            lstState.emplace_back(p->enabled(), p->gameObject()->activeSelf());
            lstHasAction.push_back(static_cast<bool>(p->fnOnUpdate));
        }
        m_journal.clear();
        FrameDriver::FrameByWalkForTest(0.016f);
        const Journal walk = m_journal;
        rng = rngAt;
        for (size_t i = 0; i < lstAll.size(); ++i) {
            Probe* p = lstAll[i];
            p->SetEnabled(lstState[i].first);
            p->gameObject()->SetActive(lstState[i].second);
            if (lstHasAction[i]) p->fnOnUpdate = [&] { toggle(); toggle(); };
            else p->fnOnUpdate = nullptr;
        }
        m_journal.clear();
        FrameDriver::Frame(0.016f);
        Journal list = m_journal;
        // Putting the states back made OnDisable lines in neither frame's share: compare calls.
        auto calls = [](const Journal& j) {
            Journal lst;
            for (const std::string& s : j)
                if (s.find(":off") == std::string::npos) lst.push_back(s);
            return lst;
        };
        ASSERT_EQ(calls(list), calls(walk));
        EXPECT_EQ(ComponentList::Instance().Listed().size(), lstAll.size());
    }
}

// A call that throws is logged; the frame's walk goes on after it, and the thrower's late call
// and the later components' calls are made.
TEST_F(FrameWalkTest, AThrowingUpdateIsLoggedAndTheWalkGoesOnAfterIt) {
    Build();
    FrameDriver::Frame(0.016f);
    TestSupport::LogCapture log;
    m_lstProbes[1]->bThrow = true;
    m_lstKidProbes[1]->bThrow = true;
    m_lstProbes[4]->fnOnUpdate = [&] { m_lstProbes[5]->SetEnabled(false); };
    m_journal.clear();
    FrameDriver::Frame(0.016f);
    EXPECT_TRUE(log.Contains("Update failed: probe p1 threw", ILogSink::Error));
    EXPECT_TRUE(log.Contains("Update failed: probe k1 threw", ILogSink::Error));
    EXPECT_EQ(m_journal, (Journal{"p0:U", "k0:U", "p1:U", "k1:U", "p2:U", "k2:U", "p3:U", "k3:U", "p4:U", "p5:off", "k4:U", "k5:U",
                                  "p0:L", "k0:L", "p1:L", "k1:L", "p2:L", "k2:L", "p3:L", "k3:L", "p4:L", "k4:L", "k5:L"}));
}

}  // namespace
