/*
 * Plays the same scene through two frame drivers, one using the component list and one walking the
 * scene, and requires equal journals of life cycle calls. Actors write the journal and can change
 * the scene from inside their Update, so changes in mid-frame are covered as well as those between
 * frames. Fixed cases start from one small scene, random ones grow theirs from a seed, and the
 * other tests look at the list's own bookkeeping of entries and routines. Scene and list are
 * shared by the whole process, so the fixture resets the frame driver before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/ComponentList.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"

using namespace Platform;

namespace {

using Journal = std::vector<std::string>;

// Notes its life cycle under its tag; Update runs the test's action, if any.
class Actor : public ComponentT<Actor> {
public:
    // The journal is borrowed, and the actor writes to it as late as OnDestroy, so it must outlive
    // the actor. Tests that own a journal reset the scene before letting it go.
    Actor(Journal* pJournal, std::string strTag) : m_pJournal(pJournal), m_strTag(std::move(strTag)) {}
    const char* TypeName() const override { return "Actor"; }
    std::function<void(Actor&)> fnOnUpdate;
    void Note(const std::string& str) { m_pJournal->push_back(m_strTag + ":" + str); }

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        Note("Update");
        if (fnOnUpdate) {
            const auto fn = fnOnUpdate;  // the action may destroy this component's object
            fn(*this);
        }
    }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    Journal* m_pJournal;
    std::string m_strTag;
};

// The empty body still counts: a type has frame calls because it overrides one, not because the
// override does something.
class LateOnly : public ComponentT<LateOnly> {
protected:
    void LateUpdate() override {}
};
class StartOnly : public ComponentT<StartOnly> {
protected:
    void Start() override {}
};
class Quiet : public ComponentT<Quiet> {};
// Its Update sits below the class that was handed to ComponentT. A check that looked at Quiet
// alone would find no override and the frames would pass this component over.
class BelowQuiet : public Quiet {  // no ComponentT of its own
protected:
    void Update() override {}
};

// Each step is written after a wait, so starting the routine writes nothing and the two steps fall
// on two later resumptions. The routine holds a plain pointer, so the actor must be alive whenever
// it resumes.
Routine Ticker(Actor* pActor) {
    for (int i = 0; i < 2; ++i) {
        co_await WaitFrame{};
        pActor->Note("step");
    }
}

// Gives the reference order that the list is compared with, pointer by pointer. The owning
// pointers are dropped on return, so the result is good for a comparison at once and must not be
// kept across a change of the scene.
std::vector<Component*> Walk() {
    std::vector<std::shared_ptr<Component>> lst;
    SceneObject::CollectSceneComponents(lst);
    std::vector<Component*> lstRaw;
    for (const auto& p : lst) lstRaw.push_back(p.get());
    return lstRaw;
}

using Driver = void (*)(float);
// Both drivers have the same signature, so one test body can run either and the journals differ
// only if the drivers do.
constexpr Driver kList = &FrameDriver::Frame;
constexpr Driver kWalk = &FrameDriver::FrameByWalkForTest;

class ComponentListTest : public ::testing::Test {
public:  // the cases' actions reach the scene through the fixture
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }

    // R1 { A, B { C } }, R2, Off (inactive) { OffKid }, each with an Actor of its name in lower case.
    void Build() {
        // Run builds again after a reset, and the pointers from the previous scene must not be
        // found by name any more.
        m_objects.clear();
        m_actors.clear();
        auto make = [&](const std::string& strName, const std::string& strParent) {
            // The parent is looked up by name and must have been made by an earlier call. For an
            // unknown name the map would insert a null pointer, which is then dereferenced.
            SceneObject* pObj = SceneObject::Create(strName, strParent.empty() ? nullptr : m_objects[strParent]->transform());
            m_objects[strName] = pObj;
            std::string strTag = strName;
            for (char& c : strTag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            m_actors[strName] = pObj->AddComponent<Actor>(&m_journal, strTag);
        };
        make("R1", "");
        make("A", "R1");
        make("B", "R1");
        make("C", "B");
        make("R2", "");
        make("Off", "");
        make("OffKid", "Off");
        // Switched off last, so that the actors of Off and OffKid were both added while their
        // objects were active.
        m_objects["Off"]->SetActive(false);
    }

    // Builds the scene, gives A's actor the action for its first Update, runs three frames.
    Journal Run(Driver fnFrame, const std::function<void(ComponentListTest&, Actor&)>& fnAction) {
        // The reset comes before the clear because tearing down the previous scene can still write
        // lines; clearing afterwards keeps them out of this run's journal.
        FrameDriver::ResetForTest();
        m_journal.clear();
        Build();
        // The action keeps a reference to this local, so all frames that can reach A's Update must
        // run before Run returns.
        bool bDone = false;
        m_actors["A"]->fnOnUpdate = [this, &bDone, fnAction](Actor& self) {
            if (bDone) return;
            // Set before the action runs: an action may run a frame itself, which calls this
            // Update again, and with the flag set later the action would start itself without end.
            bDone = true;
            fnAction(*this, self);
        };
        // Lines from Build lie before this first marker. Three frames give four markers, and frame
        // n lies between markers n and n + 1.
        m_journal.push_back("-- frame");
        for (int i = 0; i < 3; ++i) {
            fnFrame(0.016f);
            // Checked under both drivers, so the list has to follow the scene even when the walk
            // makes the calls.
            EXPECT_EQ(ComponentList::Instance().Listed(), Walk()) << "after frame " << i;
            m_journal.push_back("-- frame");
        }
        return m_journal;
    }

    Journal m_journal;
    std::map<std::string, SceneObject*> m_objects;
    std::map<std::string, Actor*> m_actors;
};

TEST_F(ComponentListTest, FollowsTheWalkOfTheSceneAsItChanges) {
    Build();
    EXPECT_EQ(ComponentList::Instance().Listed(), Walk());
    struct Step {
        const char* strName;
        std::function<void(ComponentListTest&)> fn;
    };
    // The steps build on each other, so their order matters. B moves under R2 before R2 is copied,
    // so the copy holds a B as well, and destroying R2 later takes the original B with it; no
    // later step may use either pointer.
    const Step kSteps[] = {
        {"second component on an object with children", [](ComponentListTest& t) { t.m_objects["B"]->AddComponent<Quiet>(); }},
        {"component on an empty object between others",
         [](ComponentListTest& t) { SceneObject::Create("Empty", t.m_objects["R1"]->transform())->AddComponent<Quiet>(); }},
        {"sibling index to the front", [](ComponentListTest& t) { t.m_objects["B"]->transform()->SetSiblingIndex(0); }},
        {"subtree under another root", [](ComponentListTest& t) { t.m_objects["B"]->transform()->SetParent(t.m_objects["R2"]->transform()); }},
        {"object made a root", [](ComponentListTest& t) { t.m_objects["C"]->transform()->SetParent(nullptr); }},
        {"under an inactive parent", [](ComponentListTest& t) { t.m_objects["A"]->transform()->SetParent(t.m_objects["Off"]->transform()); }},
        {"copy of a subtree", [](ComponentListTest& t) { SceneObject::Instantiate(*t.m_objects["R2"], t.m_objects["R1"]->transform()); }},
        {"a template's components stay out", [](ComponentListTest&) {
             auto pTemplate = SceneObject::CreateTemplate("T");
             pTemplate->AddComponent<Quiet>();
         }},
        {"object destroyed at once", [](ComponentListTest& t) { SceneObject::DestroyImmediate(t.m_objects["R2"]); }},
        {"component destroyed at the frame's end", [](ComponentListTest& t) {
             SceneObject::Destroy(t.m_actors["R1"]);
             // Destroy on a component takes effect when a frame ends, so a frame has to run before
             // the comparison shows the removal.
             FrameDriver::Frame(0.016f);
         }},
        {"scene loaded", [](ComponentListTest&) { SceneObject::LoadScene(); }},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.strName);
        step.fn(*this);
        EXPECT_EQ(ComponentList::Instance().Listed(), Walk());
    }
    EXPECT_TRUE(ComponentList::Instance().Listed().empty());
}

// A's Update changes the scene; the calls of that frame and the next two are those the walk of the
// scene, copied when the frame begins, gave.
TEST_F(ComponentListTest, ChangesDuringAnUpdateKeepTheCallsOfTheWalk) {
    using T = ComponentListTest;
    struct Case {
        const char* strName;
        std::function<void(T&, Actor&)> fnAction;
        std::vector<std::string> lstFrame1;  // lines that must (or "!line": must not) be in frame 1
    };
    const Case kCases[] = {
        {"component added to a later object",
         [](T& t, Actor&) { t.m_objects["C"]->AddComponent<Actor>(&t.m_journal, "new"); }, {"!new:Update", "!new:Start"}},
        {"component added to an earlier object",
         [](T& t, Actor&) { t.m_objects["R1"]->AddComponent<Actor>(&t.m_journal, "new"); }, {"!new:Update"}},
        {"component added to its own object", [](T& t, Actor& self) { self.gameObject()->AddComponent<Actor>(&t.m_journal, "new"); },
         {"!new:Update"}},
        {"later component destroyed", [](T& t, Actor&) { SceneObject::Destroy(t.m_actors["C"]); }, {"c:Update", "c:OnDestroy"}},
        {"itself destroyed", [](T&, Actor& self) { SceneObject::Destroy(&self); }, {"a:LateUpdate", "a:OnDestroy"}},
        {"later object destroyed at once", [](T& t, Actor&) { SceneObject::DestroyImmediate(t.m_objects["B"]); },
         {"!b:Update", "!c:Update", "c:OnDestroy"}},
        {"its own root destroyed at once", [](T& t, Actor&) { SceneObject::DestroyImmediate(t.m_objects["R1"]); },
         {"!a:LateUpdate", "!b:Update", "r2:Update"}},
        {"later object destroyed at the frame's end", [](T& t, Actor&) { SceneObject::Destroy(t.m_objects["B"]); }, {"b:Update"}},
        {"later component disabled", [](T& t, Actor&) { t.m_actors["C"]->SetEnabled(false); }, {"!c:Update"}},
        {"earlier component disabled and enabled again",
         [](T& t, Actor&) {
             // Switching off and on within one Update must not cost the component its place: r1 is
             // still due its LateUpdate in the same frame.
             t.m_actors["R1"]->SetEnabled(false);
             t.m_actors["R1"]->SetEnabled(true);
         },
         {"r1:LateUpdate"}},
        {"later object deactivated", [](T& t, Actor&) { t.m_objects["B"]->SetActive(false); }, {"!b:Update", "!c:Update"}},
        {"its own object deactivated", [](T&, Actor& self) { self.gameObject()->SetActive(false); }, {"!a:LateUpdate"}},
        {"inactive root activated", [](T& t, Actor&) { t.m_objects["Off"]->SetActive(true); }, {"off:Update", "offkid:Update"}},
        {"inactive child moved under an active root",
         [](T& t, Actor&) { t.m_objects["OffKid"]->transform()->SetParent(t.m_objects["R2"]->transform()); }, {"offkid:Update"}},
        {"later object moved under an inactive parent",
         [](T& t, Actor&) { t.m_objects["B"]->transform()->SetParent(t.m_objects["Off"]->transform()); }, {"!b:Update"}},
        {"later object moved before the one updating",
         [](T& t, Actor&) { t.m_objects["B"]->transform()->SetSiblingIndex(0); }, {"b:Update", "c:Update"}},
        {"itself moved after a later object",
         [](T& t, Actor& self) { self.transform()->SetParent(t.m_objects["C"]->transform()); }, {"a:LateUpdate"}},
        {"later root moved under the updating one's root",
         [](T& t, Actor&) { t.m_objects["R2"]->transform()->SetParent(t.m_objects["R1"]->transform()); }, {"r2:Update"}},
        {"later object copied", [](T& t, Actor&) { SceneObject::Instantiate(*t.m_objects["B"], t.m_objects["R2"]->transform()); },
         {"b:Awake"}},
        {"later object moved twice and destroyed",
         [](T& t, Actor&) {
             // Each move can leave an old entry for b and c behind until the frame ends, so the
             // destroy meets components with several entries, and none of them may be called.
             Transform* pB = t.m_objects["B"]->transform();
             pB->SetParent(nullptr);
             pB->SetParent(t.m_objects["R2"]->transform());
             SceneObject::DestroyImmediate(t.m_objects["B"]);
         },
         {"!b:Update", "c:OnDestroy"}},
        {"routine started on a later component", [](T& t, Actor&) { t.m_actors["C"]->StartRoutine(Ticker(t.m_actors["C"])); },
         {"!c:step"}},  // its first wait ends on the next frame; the walk's journal holds both steps
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // The walk is run first and serves as the expected result; each run rebuilds the scene
        // from nothing, so neither sees the other's changes.
        const Journal walk = Run(kWalk, c.fnAction);
        const Journal list = Run(kList, c.fnAction);
        EXPECT_EQ(list, walk);
        // The case does what it says: frame 1 is between the first two markers.
        const auto itBegin = std::find(walk.begin(), walk.end(), "-- frame");
        // The search begins one past the first marker, or it would find that marker again and
        // leave an empty range.
        const auto itEnd = std::find(itBegin + 1, walk.end(), "-- frame");
        // Two equal journals would also pass if the action had done nothing, so the walk's first
        // frame is searched for the action's effect. In the copy case "b:Awake" can only come from
        // the copy, since the original woke before the first marker.
        for (const std::string& strLine : c.lstFrame1) {
            const bool bMust = strLine[0] != '!';
            const std::string strWhat = bMust ? strLine : strLine.substr(1);
            EXPECT_EQ(std::find(itBegin, itEnd, strWhat) != itEnd, bMust) << strLine;
        }
    }
}

TEST_F(ComponentListTest, AComponentAddedDuringAFrameStartsOnTheNext) {
    const Journal list = Run(kList, [](ComponentListTest& t, Actor&) { t.m_objects["C"]->AddComponent<Actor>(&t.m_journal, "new"); });
    Journal lstNew;
    for (const std::string& s : list)
        if (s.rfind("new:", 0) == 0 || s == "-- frame") lstNew.push_back(s);
    // Awake and OnEnable come at once, inside the frame that adds the component. Start waits for
    // the next frame and comes before its first Update, and the third frame has no Start.
    EXPECT_EQ(lstNew, (Journal{"-- frame", "new:Awake", "new:OnEnable", "-- frame", "new:Start", "new:Update", "new:LateUpdate", "-- frame",
                               "new:Update", "new:LateUpdate", "-- frame"}));
}

// Seeded random scenes changed between frames and from inside Updates: the list's frames make the
// same calls in the same order as the walk's, and the list matches the walk after every change.
TEST_F(ComponentListTest, RandomScenesMakeTheCallsOfTheWalk) {
    // Both runs of a seed must draw the same random numbers in the same order. The lists hold weak
    // pointers and are never shortened, so an index picks the same object in both runs even after
    // others have died.
    struct World {
        Journal journal;
        std::mt19937 rng;
        std::vector<std::weak_ptr<SceneObject>> lstObjects;
        std::vector<std::weak_ptr<Component>> lstActors;
        int nNext = 0;
        bool bCheckList = false;
        int nListMismatches = 0;
    };
    auto pick = [](auto& lst, std::mt19937& rng) -> decltype(lst[0].lock()) {
        // An empty list returns before the draw, as size() - 1 would wrap to the largest value. A
        // dead entry still uses up a draw and gives null.
        if (lst.empty()) return nullptr;
        return lst[std::uniform_int_distribution<size_t>(0, lst.size() - 1)(rng)].lock();
    };
    // Declared ahead of its body because the two lambdas need each other: an actor's Update may
    // make a change, and a change may add an actor. Actors refer to this variable, so it must
    // outlive them.
    std::function<void(World&)> fnChange;
    auto addActor = [&](World& w, SceneObject* pObj) {
        // Components without frame calls in between, which the list's frames pass over.
        if (w.nNext % 3 == 0) pObj->AddComponent<Quiet>();
        auto* pActor = pObj->AddComponent<Actor>(&w.journal, std::string("n").append(std::to_string(w.nNext++)));
        if (pActor == nullptr) return;
        w.lstActors.push_back(pActor->Weak());
        // One Update in four, on average, changes the scene. The draw comes from the world's
        // single generator, so one Update missing or out of order shifts all later draws and the
        // journals soon part.
        pActor->fnOnUpdate = [&w, &fnChange](Actor&) {
            if (std::uniform_int_distribution<int>(0, 3)(w.rng) == 0) fnChange(w);
        };
    };
    fnChange = [&](World& w) {
        auto pObj = pick(w.lstObjects, w.rng);
        auto pOther = pick(w.lstObjects, w.rng);
        const bool bFlag = std::uniform_int_distribution<int>(0, 1)(w.rng) == 1;
        const int nOp = std::uniform_int_distribution<int>(0, 11)(w.rng);
        // A pointer that locks is not enough, since an object can still be held after it was
        // destroyed or taken out of the scene. The locked pointers also keep both objects alive
        // until the change is over.
        const bool bObj = pObj && !pObj->IsDestroyed() && pObj->IsInScene();
        const bool bOther = pOther && !pOther->IsDestroyed() && pOther->IsInScene();
        switch (nOp) {
            case 0:
            case 1: {
                SceneObject* p = SceneObject::Create("o", bFlag && bOther ? pOther->transform() : nullptr);
                w.lstObjects.push_back(p->Weak());
                addActor(w, p);
                break;
            }
            case 2:
                if (bObj) addActor(w, pObj.get());
                break;
            case 3:
                // There is no check for an earlier Destroy here, so a component already waiting
                // for the frame's end can be destroyed again.
                if (auto pComp = pick(w.lstActors, w.rng)) SceneObject::Destroy(pComp.get());
                break;
            case 4:
                if (bObj) {
                    if (bFlag) SceneObject::Destroy(pObj.get());
                    else SceneObject::DestroyImmediate(pObj.get());
                }
                break;
            case 5:
            case 6:
                if (bObj) pObj->SetActive(bFlag);
                break;
            case 7:
                if (auto pComp = pick(w.lstActors, w.rng)) pComp->SetEnabled(!pComp->enabled());
                break;
            case 8:
                // The two picks are independent, so the new parent can be the object itself or one
                // below it. Both drivers have to come out of such a request with the same scene.
                if (bObj) pObj->transform()->SetParent(bOther && bFlag ? pOther->transform() : nullptr, bFlag);
                break;
            case 9:
                if (bObj) pObj->transform()->SetSiblingIndex(std::uniform_int_distribution<int>(0, 3)(w.rng));
                break;
            case 10:
                // Entries are never taken out, so the limit counts all that were ever added and
                // copying stops for good at 60. Only the copy's root is added; its children cannot
                // be picked later.
                if (bObj && w.lstObjects.size() < 60) {
                    SceneObject* p = SceneObject::Instantiate(*pObj, bOther && bFlag ? pOther->transform() : nullptr);
                    if (p != nullptr) w.lstObjects.push_back(p->Weak());
                }
                break;
            case 11:
                // The cast to Actor holds because addActor alone fills lstActors. Components that
                // are disabled or on inactive objects are left without a routine.
                if (auto pComp = pick(w.lstActors, w.rng); pComp && pComp->isActiveAndEnabled())
                    pComp->StartRoutine(Ticker(static_cast<Actor*>(pComp.get())));
                break;
        }
        // The comparison draws no random numbers, so making it in one run only does not disturb
        // the sequence. Mismatches are counted and judged once per seed.
        if (w.bCheckList && ComponentList::Instance().Listed() != Walk()) ++w.nListMismatches;
    };
    auto play = [&](Driver fnFrame, uint32_t nSeed, bool bCheckList) {
        FrameDriver::ResetForTest();
        auto pWorld = std::make_unique<World>();
        World& w = *pWorld;
        w.rng.seed(nSeed);
        w.bCheckList = bCheckList;
        // These changes make the starting scene. While it is empty only creation has an effect, 2
        // of the 12 operations, so some seeds start with very few objects.
        for (int i = 0; i < 8; ++i) fnChange(w);
        for (int nFrame = 0; nFrame < 25; ++nFrame) {
            w.journal.push_back("-- frame " + std::to_string(nFrame));
            fnFrame(0.016f);
            for (int i = 0; i < 2; ++i) fnChange(w);
        }
        FrameDriver::ResetForTest();  // before the world the actors write into goes
        return std::make_pair(w.journal, w.nListMismatches);
    };
    for (uint32_t nSeed = 1; nSeed <= 60; ++nSeed) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        const auto [walk, nIgnored] = play(kWalk, nSeed, false);
        const auto [list, nMismatches] = play(kList, nSeed, true);
        EXPECT_EQ(nMismatches, 0);
        // Stops at the first seed whose journals differ. The 25 frame markers alone cannot satisfy
        // the size check below, which needs at least 36 further lines from actors.
        ASSERT_EQ(list, walk);
        EXPECT_GT(walk.size(), 60u);  // the scene did something
    }
}

// A frame run from inside an Update takes its own list of the entries with frame calls, and the
// outer frame goes on with the one it began with, while components with and without frame calls
// come in around the inner frame.
TEST_F(ComponentListTest, AFrameRunFromInsideAnUpdateMakesTheCallsOfTheWalk) {
    // Takes the driver as a parameter so that the inner frame is of the same kind as the outer
    // one; mixing them would compare something else.
    const auto action = [](Driver fnFrame) {
        return [fnFrame](ComponentListTest& t, Actor&) {
            t.m_objects["B"]->AddComponent<Quiet>();
            t.m_objects["R2"]->AddComponent<Actor>(&t.m_journal, "z");
            t.m_journal.push_back("-- inner frame");
            fnFrame(0.016f);
            t.m_journal.push_back("-- inner frame ends");
            t.m_objects["C"]->AddComponent<Quiet>();
            t.m_objects["C"]->AddComponent<Actor>(&t.m_journal, "w");
        };
    };
    const Journal walk = Run(kWalk, action(kWalk));
    const Journal list = Run(kList, action(kList));
    EXPECT_EQ(list, walk);
    // z came in before the inner frame began, w after it; c runs in both frames of the first.
    const std::pair<const char*, long> kCounts[] = {{"z:Update", 3}, {"w:Update", 2}, {"c:LateUpdate", 4}};
    // z updates in the inner frame and in frames two and three, but not in the outer first frame,
    // which began before it came. w has just the last two. c gets a LateUpdate from the inner
    // frame and from all three outer ones.
    for (const auto& [szCall, nCount] : kCounts) EXPECT_EQ(std::count(list.begin(), list.end(), szCall), nCount) << szCall;
}

TEST_F(ComponentListTest, TypesWithoutFrameCallsAreKnown) {
    struct Case {
        const char* strName;
        std::shared_ptr<Component> pComp;
        bool bFrameCalls;
    };
    Journal journal;
    // These components belong to no object, so the answer has to come from the type alone. A
    // renderer, sound source or animator that gains an override would fail its row here.
    const Case kCases[] = {
        {"renderer", std::make_shared<Renderer>(), false},
        {"sound source", std::make_shared<AudioSource>(), false},
        {"animator", std::make_shared<Animator>(), false},
        {"no override", std::make_shared<Quiet>(), false},
        {"LateUpdate only", std::make_shared<LateOnly>(), true},
        {"Start only", std::make_shared<StartOnly>(), true},
        {"all of them", std::make_shared<Actor>(&journal, "x"), true},
        {"an override below a class that has none", std::make_shared<BelowQuiet>(), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(c.pComp->HasFrameCalls(), c.bFrameCalls);
    }
}

TEST_F(ComponentListTest, RemovedEntriesGoWhenTheFrameEnds) {
    Build();
    // The moved b and c must end with as many entries as before and r2 with none, so the count
    // drops by exactly one.
    const size_t nBefore = ComponentList::Instance().NodeCount();
    m_actors["A"]->fnOnUpdate = [this](Actor&) {
        m_objects["B"]->transform()->SetSiblingIndex(0);   // b and c leave ghosts
        SceneObject::DestroyImmediate(m_objects["R2"]);    // r2's entry stays until the end
    };
    FrameDriver::Frame(0.016f);
    m_actors["A"]->fnOnUpdate = nullptr;
    EXPECT_EQ(ComponentList::Instance().NodeCount(), nBefore - 1);
    EXPECT_EQ(ComponentList::Instance().Listed(), Walk());
}

// The frame leaves out the routine walk only while no entry may have routines: the count
// follows routines started, ended, and entries retired or gone, and a started routine still steps.
TEST_F(ComponentListTest, TheRoutineWalkRunsWhileAnyEntryMayHaveRoutines) {
    ComponentList& list = ComponentList::Instance();
    Build();
    FrameDriver::Frame(0.016f);  // the entries' first look at their routines
    EXPECT_FALSE(list.AnyRoutines()) << "none started";
    m_actors["B"]->StartRoutine(Ticker(m_actors["B"]));
    EXPECT_TRUE(list.AnyRoutines());
    m_journal.clear();
    // The routine needs two resumptions; the frames beyond them give its entry the chance to see
    // that it has ended.
    for (int i = 0; i < 4; ++i) FrameDriver::Frame(0.016f);
    EXPECT_EQ(std::count(m_journal.begin(), m_journal.end(), "b:step"), 2) << "the routine ran to its end";
    EXPECT_FALSE(list.AnyRoutines()) << "over, and its entry knows it";

    // A retired entry may have anything until the frame ends; then it is gone.
    m_actors["A"]->fnOnUpdate = [this](Actor&) { SceneObject::DestroyImmediate(m_objects["R2"]); };
    bool bSeenDuring = false;
    // Actors update depth first, so A has already destroyed R2 when C, further down, looks at the
    // list in the same frame.
    m_actors["C"]->fnOnUpdate = [&](Actor&) { bSeenDuring = list.AnyRoutines(); };
    FrameDriver::Frame(0.016f);
    // Both actions are cleared before the next frame, or A would destroy R2 again through a
    // pointer to an object that is gone.
    m_actors["A"]->fnOnUpdate = nullptr;
    m_actors["C"]->fnOnUpdate = nullptr;
    EXPECT_TRUE(bSeenDuring);
    FrameDriver::Frame(0.016f);
    EXPECT_FALSE(list.AnyRoutines());

    // A routine started on an object that is destroyed while it runs leaves nothing counted.
    m_actors["C"]->StartRoutine(Ticker(m_actors["C"]));
    EXPECT_TRUE(list.AnyRoutines());
    // C is a child of B, so this takes the actor away while its routine is still waiting; the
    // frame that follows clears its entry.
    SceneObject::DestroyImmediate(m_objects["B"]);
    FrameDriver::Frame(0.016f);
    EXPECT_FALSE(list.AnyRoutines());
}

}  // namespace
