/*
 * Tests how a World ticks, pools, pauses, cleans up and spawns its actors, and how it picks its
 * game mode and camera. Probe actors append "name.Event" to the fixture's log through a global
 * pointer, and the tests compare that log or the tick list's links with what they expect. Hooks on
 * a probe let a test destroy or spawn actors in the middle of a tick walk. The fixture builds a
 * battle world but does not initialise it, so tests that need the current-world pointer or the
 * camera call InitWorld themselves.
 */
#include "world/World.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "util/ClassRegistry.h"
#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "world/GameModeBase.h"

namespace {

using Engine::Actor;
using Engine::TickType;
using Engine::World;
using Platform::Quaternion;
using Platform::Vector3;

// Null outside a fixture's lifetime, in which case Note drops the text.
std::vector<std::string>* g_pLog = nullptr;
void Note(const std::string& str) {
    if (g_pLog) g_pLog->push_back(str);
}

// Records every call the world makes on it; the hooks let a test act from inside a tick.
class ProbeActor : public Actor {
public:
    // Set in the constructor so that the type is there before the world gets the actor. A reuse
    // from the pool does not pass here again and relies on the type being kept.
    explicit ProbeActor(uint8_t nTick = TickType::Tick_EveryFrame) { tickFunction.TickType = nTick; }
    void BeginPlay() override {
        Actor::BeginPlay();
        ++nBeginPlay;
        Note(GetName() + ".BeginPlay");
    }
    void Destroyed() override {
        Actor::Destroyed();
        ++nDestroyed;
        Note(GetName() + ".Destroyed");
    }
    void Dispose() override { Note(GetName() + ".Dispose"); }
    void Tick(float f) override {
        Note(GetName() + ".Tick");
        fLastTick = f;
        // Runs after the note and the delta are stored, so an actor that destroys itself in the
        // hook has still logged its tick.
        if (fnOnTick) fnOnTick();
    }
    void TickSlow(float f) override {
        Note(GetName() + ".TickSlow");
        // One entry for each slow tick, holding the time the world passed in, so both the number
        // of calls and their times can be checked.
        lstSlow.push_back(f);
    }
    void LateTick(float) override { Note(GetName() + ".LateTick"); }
    bool ShouldDestroyWhenPaused() const override { return bDestroyWhenPaused; }
    void ResetWhenPaused() override { Note(GetName() + ".Reset"); }

    int nBeginPlay = 0;
    int nDestroyed = 0;
    float fLastTick = 0;
    std::vector<float> lstSlow;
    bool bDestroyWhenPaused = true;
    std::function<void()> fnOnTick;
};
class IntervalActor : public ProbeActor {
public:
    // A typed spawn passes no constructor arguments, so the interval type needs a class of its
    // own.
    IntervalActor() : ProbeActor(TickType::Tick_Interval) {}
};
// Behaves as ProbeActor does; only its type differs, which is enough to give it separate pool
// entries.
class OtherActor : public ProbeActor {};

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_pLog = &log;
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<World>(ctx);
    }
    void TearDown() override {
        // The world goes while the log is still set, so notes made by its actors on the way out
        // have somewhere to go.
        pWorld.reset();
        g_pLog = nullptr;
    }
    template <class T = ProbeActor>
    T* Spawn(const std::string& strName) {
        return pWorld->SpawnActor<T>(strName, Vector3(1, 2, 3), Quaternion::identity);
    }
    // Keeps the every-frame ticks in order. The dot in the suffix shuts out ".LateTick", whose
    // last five characters are "eTick", and ".TickSlow" ends differently. The size test comes
    // first because size() - 5 would wrap on a shorter string.
    std::vector<std::string> Ticked() const {
        std::vector<std::string> out;
        for (const auto& s : log)
            if (s.size() > 5 && s.compare(s.size() - 5, 5, ".Tick") == 0) out.push_back(s);
        return out;
    }
    std::vector<std::string> log;
    std::unique_ptr<World> pWorld;
};

TEST_F(WorldFixture, SlowTickFiresAtIntervalAndDropsTheExcess) {
    auto* pEvery = Spawn("every");
    auto* pInterval = Spawn<IntervalActor>("interval");
    struct Step { float fDelta; bool bSlow; float fSlowTime; };
    // The slow time adds up until it is due, is passed on whole and restarts from zero. 0.02 is
    // too little, 0.02 + 0.02 fires with 0.04, then 0.01 waits and 0.01 + 0.03 fires with 0.04
    // again. Had the excess of the first firing been carried over, the second would report more
    // than 0.04. A single 0.05 step fires once with all of its time.
    const Step kSteps[] = {{0.02f, false, 0}, {0.02f, true, 0.04f}, {0.01f, false, 0}, {0.03f, true, 0.04f}, {0.05f, true, 0.05f}};
    size_t nSlow = 0;
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.fDelta);
        pWorld->TickActors(step.fDelta);
        EXPECT_FLOAT_EQ(pEvery->fLastTick, step.fDelta);
        if (step.bSlow) ++nSlow;
        // These must stop the test on a mismatch, since back() below needs an entry.
        ASSERT_EQ(pEvery->lstSlow.size(), nSlow);
        ASSERT_EQ(pInterval->lstSlow.size(), nSlow);
        if (step.bSlow) {
            EXPECT_NEAR(pEvery->lstSlow.back(), step.fSlowTime, 1e-6);
            EXPECT_NEAR(pInterval->lstSlow.back(), step.fSlowTime, 1e-6);
        }
    }
    for (const auto& s : log) EXPECT_NE(s, "interval.Tick") << "an interval actor never gets the every-frame tick";
}

TEST_F(WorldFixture, RegisteringTwiceKeepsOneEntry) {
    auto* pA = Spawn("a");
    pA->SetTick(TickType::Tick_EveryFrame);
    pWorld->RegisterTickActor(pA);
    EXPECT_EQ(pWorld->GetTickList().Head, pA);
    EXPECT_EQ(pWorld->GetTickList().Tail, pA);
    auto* pB = Spawn("b");
    // Registering a again must neither link it twice nor move it behind b; a move would make the
    // walk read b, a.
    pWorld->RegisterTickActor(pA);
    pWorld->RegisterTickActor(pB);
    pWorld->TickActors(0.01f);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"a.Tick", "b.Tick"}));
}

TEST_F(WorldFixture, UnregisteringAnUnlistedActorChangesNothing) {
    auto* pA = Spawn("a");
    auto* pB = Spawn("b");
    auto* pLoose = Spawn("loose");
    // SetTick already takes the actor off the list, so the call below meets one that is not
    // linked. An unlink that went by the actor's own links could take it for the head or the tail
    // and cut off a and b.
    pLoose->SetTick(TickType::Tick_None);
    pWorld->UnRegisterTickActor(pLoose);
    EXPECT_EQ(pWorld->GetTickList().Head, pA);
    EXPECT_EQ(pWorld->GetTickList().Tail, pB);
    EXPECT_EQ(pA->tickFunction.Next, pB);
    EXPECT_EQ(pB->tickFunction.Prev, pA);
}

// Which actor leaves the list while "b" ticks, and who must still tick in that frame.
TEST_F(WorldFixture, WalkSurvivesRemovalDuringTick) {
    struct Case { const char* strName; const char* strRemoved; std::vector<std::string> ticked; };
    const Case kCases[] = {
        {"itself", "b", {"a.Tick", "b.Tick", "c.Tick", "d.Tick"}},
        {"its successor", "c", {"a.Tick", "b.Tick", "d.Tick"}},
        {"an earlier actor", "a", {"a.Tick", "b.Tick", "c.Tick", "d.Tick"}},
        {"the tail", "d", {"a.Tick", "b.Tick", "c.Tick"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Each case needs its own world, so the fixture's steps are called by hand. The last
        // TearDown leaves the world null, and the framework's own call after it then has nothing
        // left to free.
        SetUp();
        std::map<std::string, ProbeActor*> actors;
        for (const char* p : {"a", "b", "c", "d"}) actors[p] = Spawn(p);
        const std::string strRemoved = c.strRemoved;
        // Destroying puts the actor in the pool rather than freeing it, so the pointers in the map
        // stay usable for the next frame.
        actors["b"]->fnOnTick = [&, strRemoved] { pWorld->DestroyActor(actors[strRemoved]); };
        // SetUp does not empty the log, so the ticks of the case before would be counted here.
        log.clear();
        // 0.05 is enough for a slow tick on its own, so the removal happens in a walk where both
        // kinds of tick are due.
        pWorld->TickActors(0.05f);
        EXPECT_EQ(Ticked(), c.ticked);
        // Next frame: the removed one is gone, the rest tick in order.
        actors["b"]->fnOnTick = nullptr;
        log.clear();
        pWorld->TickActors(0.01f);
        std::vector<std::string> expected;
        for (const char* p : {"a", "b", "c", "d"})
            if (strRemoved != p) expected.push_back(std::string(p) + ".Tick");
        EXPECT_EQ(Ticked(), expected);
        TearDown();
    }
}

// Decision: an actor linked during the walk starts ticking in the next frame, so an effect that
// recycles and respawns itself from the pool inside its own tick is never ticked twice.
TEST_F(WorldFixture, ActorsAddedDuringTheWalkTickNextFrame) {
    auto* pA = Spawn("a");
    Spawn("b");
    ProbeActor* pNew = nullptr;
    pA->fnOnTick = [&] {
        pNew = Spawn("new");
        pA->fnOnTick = nullptr;
    };
    pWorld->TickActors(0.05f);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"a.Tick", "b.Tick"}));
    ASSERT_NE(pNew, nullptr);
    // The 0.05 step made a slow tick due in that walk, and the new actor must miss that one as
    // well.
    EXPECT_TRUE(pNew->lstSlow.empty());
    log.clear();
    pWorld->TickActors(0.01f);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"a.Tick", "b.Tick", "new.Tick"}));
}

// An actor's first LateTick comes after its first Tick, whether it was spawned inside the tick
// walk or between the walk and the late tick (by the terrain or the camera step).
TEST_F(WorldFixture, FirstLateTickFollowsTheFirstTick) {
    auto* pA = Spawn("a");
    pA->fnOnTick = [&] {
        pA->fnOnTick = nullptr;
        Spawn("inwalk");
    };
    // Calling the two walks separately opens the gap in which "between" is spawned. The steps stay
    // at 0.01 because the whole log is compared: two of them make 0.02, which is too little to add
    // a TickSlow entry.
    pWorld->TickActors(0.01f);
    Spawn("between");
    pWorld->LateTickActors(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.BeginPlay", "a.Tick", "inwalk.BeginPlay", "between.BeginPlay", "a.LateTick"}));
    log.clear();
    pWorld->Tick(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"a.Tick", "inwalk.Tick", "between.Tick", "a.LateTick", "inwalk.LateTick",
                                             "between.LateTick"}));
}

TEST_F(WorldFixture, RespawnInsideOwnTickIsTickedOncePerFrame) {
    auto* pA = Spawn("fx");
    Spawn("b");
    pA->fnOnTick = [&] {
        pA->fnOnTick = nullptr;
        // Destroying unlinks the actor and the spawn links the same object at the tail, behind b
        // and ahead of the running walk. Without a mark for actors linked during the walk, it
        // would be reached a second time. The next frame shows its new place: b, then fx.
        pWorld->DestroyActor(pA);
        EXPECT_EQ(Spawn("fx"), pA) << "the pool gives the same object back";
    };
    pWorld->TickActors(0.01f);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"fx.Tick", "b.Tick"}));
    log.clear();
    pWorld->TickActors(0.01f);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"b.Tick", "fx.Tick"}));
}

TEST_F(WorldFixture, TickNoneInListIsLoggedAndSkipped) {
    TestSupport::LogCapture capture;
    auto* pA = Spawn("a");
    Spawn("b");
    // Writing the field directly bypasses SetTick, which would have unlinked the actor. The walk
    // must report it and still go on to b.
    pA->tickFunction.TickType = TickType::Tick_None;  // left linked, as a careless subclass might
    pWorld->TickActors(0.01f);
    EXPECT_EQ(Ticked(), (std::vector<std::string>{"b.Tick"}));
    EXPECT_TRUE(capture.Contains("tick actor of Tick_None", Platform::ILogSink::Error));
}

TEST_F(WorldFixture, PoolReusesByClassAndNameFirstInFirstOut) {
    auto* pA1 = Spawn("A");
    auto* pA2 = Spawn("A");
    // Both actors named A are in the pool while B and the OtherActor are spawned, so a match on
    // only the name or only the class would hand one of them out.
    pWorld->DestroyActor(pA1);
    pWorld->DestroyActor(pA2);
    EXPECT_NE(Spawn("B"), pA1) << "another name makes a new actor";
    EXPECT_NE(Spawn<OtherActor>("A"), static_cast<Actor*>(pA1)) << "another class makes a new actor";
    auto* pReused = Spawn("A");
    EXPECT_EQ(pReused, pA1);
    EXPECT_EQ(pReused->Position(), Vector3(1, 2, 3));
    EXPECT_EQ(Spawn("A"), pA2);
    EXPECT_NE(Spawn("A"), pA2) << "the pool is empty again";
    // The first two As, B, the OtherActor and the third A make five; the two reuses add none.
    EXPECT_EQ(pWorld->GetActorCount(), 5u);
}

TEST_F(WorldFixture, ReuseRunsBeginPlayAgainAfterDestroyed) {
    auto* pA = Spawn("A");
    pWorld->DestroyActor(pA);
    EXPECT_TRUE(pA->Recycled());
    EXPECT_FALSE(pA->HasBegunPlay());
    // It was the only actor, so the list must now be empty.
    EXPECT_EQ(pWorld->GetTickList().Head, nullptr);
    EXPECT_EQ(pA->tickFunction.TickType, TickType::Tick_EveryFrame) << "the tick type survives";
    ASSERT_EQ(Spawn("A"), pA);
    EXPECT_EQ(pA->nBeginPlay, 2);
    EXPECT_FALSE(pA->Recycled());
    EXPECT_EQ(pWorld->GetTickList().Head, pA) << "a reused actor ticks again";
    // No Dispose appears between the two lives: going to the pool ends play but keeps the object.
    EXPECT_EQ(log, (std::vector<std::string>{"A.BeginPlay", "A.Destroyed", "A.BeginPlay"}));
}

TEST_F(WorldFixture, DestroyTwiceOrNullPoolsOnce) {
    auto* pA = Spawn("A");
    pWorld->DestroyActor(pA);
    // The second call must find the actor already recycled. Pooled twice, it would be given to
    // both spawns below, and two users would share one actor.
    pWorld->DestroyActor(pA);
    pWorld->DestroyActor(nullptr);
    EXPECT_EQ(pA->nDestroyed, 1);
    EXPECT_EQ(Spawn("A"), pA);
    EXPECT_NE(Spawn("A"), pA);
}

TEST_F(WorldFixture, PauseDestroysOrResetsLiveActors) {
    auto* pGoes = Spawn("goes");
    auto* pStays = Spawn("stays");
    pStays->bDestroyWhenPaused = false;
    auto* pPooled = Spawn("pooled");
    // An actor already in the pool must get neither Destroyed nor Reset from the pause.
    pWorld->DestroyActor(pPooled);
    log.clear();
    pWorld->PauseWorld();
    EXPECT_EQ(log, (std::vector<std::string>{"goes.Destroyed", "stays.Reset"}));
    EXPECT_TRUE(pGoes->Recycled());
    EXPECT_FALSE(pStays->Recycled());
}

TEST_F(WorldFixture, CleanupDisposesEveryActorAndDropsThePool) {
    TestSupport::LogCapture capture;
    Spawn("live");
    pWorld->DestroyActor(Spawn("pooled"));
    log.clear();
    pWorld->Cleanup();
    // Live and pooled actors are both disposed, in spawn order, and the live one gets no Destroyed
    // first.
    EXPECT_EQ(log, (std::vector<std::string>{"live.Dispose", "pooled.Dispose"}));
    // A lookup after cleanup is still allowed and finds nothing.
    EXPECT_EQ(pWorld->FindActor(typeid(ProbeActor), "pooled"), nullptr);
    EXPECT_TRUE(capture.Contains("dicActorPool is null!!!"));
    EXPECT_EQ(pWorld->GetActorCount(), 0u);
}

TEST_F(WorldFixture, CleanupOfAWorldThatIsNotCurrentKeepsTheCurrentOne) {
    Engine::WorldContext ctx;
    World current(ctx);
    // InitWorld makes this world the current one; the fixture's world was never initialised.
    // Cleanup may clear the current pointer only when it points at the world being cleaned up, or
    // the other world would lose its place.
    current.InitWorld();
    ASSERT_EQ(World::Instance(), &current);
    pWorld->Cleanup();
    EXPECT_EQ(World::Instance(), &current);
    current.Cleanup();
    EXPECT_EQ(World::Instance(), nullptr);
}

class CountingMode : public Engine::GameModeBase {
public:
    // Static because the world makes the mode from its registered name and the test never holds
    // the object beforehand. The count outlives a test, so it is set to zero before use.
    static inline int s_nInit = 0;
    void InitGame() override {
        GameModeBase::InitGame();
        ++s_nInit;
    }
};

TEST_F(WorldFixture, SetGameModeSameTypeKeepsTheMode) {
    TestSupport::LogCapture capture;
    Engine::ClassRegistry<Engine::GameModeBase>::Register<CountingMode>("CountingMode");
    CountingMode::s_nInit = 0;
    pWorld->SetGameMode("CountingMode");
    Engine::GameModeBase* pFirst = pWorld->GetGameMode();
    ASSERT_NE(pFirst, nullptr);
    pWorld->SetGameMode("CountingMode");
    EXPECT_EQ(pWorld->GetGameMode(), pFirst);
    EXPECT_EQ(CountingMode::s_nInit, 1);
    // A name that is not registered leaves the running mode in place, so a failed switch does not
    // leave the world without one.
    pWorld->SetGameMode("NoSuchMode");
    EXPECT_EQ(pWorld->GetGameMode(), pFirst);
    EXPECT_TRUE(capture.Contains("Switch Game Mode error!!", Platform::ILogSink::Error));
    // CountingMode derives straight from GameModeBase, so asking for it as a battle mode gives
    // null.
    EXPECT_EQ(pWorld->GetBattleGameMode(), nullptr);
    // The registry is shared by the whole process, so the entry is taken out again for later
    // tests.
    Engine::ClassRegistry<Engine::GameModeBase>::Unregister("CountingMode");
}

TEST_F(WorldFixture, CopyWorldDataToNullIsLogged) {
    TestSupport::LogCapture capture;
    pWorld->CopyWorldData(nullptr);
    EXPECT_TRUE(capture.Contains("Copy world data to null!!", Platform::ILogSink::Error));
}

TEST_F(WorldFixture, SpawnByRegisteredName) {
    TestSupport::LogCapture capture;
    int nMade = 0;
    Engine::ClassRegistry<Actor>::Register("IntervalActor", [&nMade] {
        ++nMade;
        // The conversion makes the lambda return a pointer to the base class, which is what a
        // registry of actors holds.
        return std::unique_ptr<Actor>(std::make_unique<IntervalActor>());
    });
    Actor* p = pWorld->SpawnActor("IntervalActor", "x", Vector3(), Quaternion::identity);
    ASSERT_NE(dynamic_cast<IntervalActor*>(p), nullptr);
    pWorld->DestroyActor(p);
    EXPECT_EQ(pWorld->SpawnActor("IntervalActor", "x", Vector3(), Quaternion::identity), p);
    EXPECT_EQ(nMade, 1) << "a reuse builds nothing";
    auto* pTyped = Spawn<IntervalActor>("y");
    // This actor was made by the typed spawn and not by the factory. The named spawn must turn
    // "IntervalActor" into the same pool key to find it.
    pWorld->DestroyActor(pTyped);
    EXPECT_EQ(pWorld->SpawnActor("IntervalActor", "y", Vector3(), Quaternion::identity), pTyped)
        << "the typed and the named spawn share the pool";
    EXPECT_EQ(pWorld->SpawnActor("Unknown", "x", Vector3(), Quaternion::identity), nullptr);
    EXPECT_TRUE(capture.Contains("Unknown"));
    // The factory holds a reference to the local nMade, so it must not stay registered after the
    // test returns.
    Engine::ClassRegistry<Actor>::Unregister("IntervalActor");
}

}  // namespace

// A battle world looks through the scene's main camera, set up as the game draws: no MSAA, no
// HDR, a solid clear and a 20 degree field of view. A camera already in the scene (another
// battle world's) is taken rather than a second one made; the lobby gets none.
TEST_F(WorldFixture, ABattleWorldSetsUpTheScenesMainCamera) {
    while (Platform::Camera* pOld = Platform::Camera::main()) Platform::SceneObject::DestroyImmediate(pOld->gameObject());
    // The loop above empties the scene of main cameras, so the one found below must have been made
    // by this call.
    pWorld->InitWorld();
    Platform::Camera* pCamera = Platform::Camera::main();
    ASSERT_NE(pCamera, nullptr);
    EXPECT_EQ(pWorld->GetCamera(), pCamera);
    EXPECT_EQ(pCamera->gameObject()->name(), "Main Camera");
    EXPECT_FALSE(pCamera->allowMSAA);
    EXPECT_FALSE(pCamera->allowHDR);
    EXPECT_EQ(pCamera->clearFlags, Platform::CameraClearFlags::SolidColor);
    EXPECT_FLOAT_EQ(pCamera->fieldOfView, 20.f);

    Engine::WorldContext battle;
    battle.worldType = Engine::WorldType::Battle;
    World second(battle);
    // The view is changed first to show that a camera taken from the scene is set up again, from
    // 60 back to 20, and not merely stored.
    pCamera->fieldOfView = 60.f;
    second.InitWorld();
    EXPECT_EQ(second.GetCamera(), pCamera) << "the scene's camera is taken again";
    EXPECT_FLOAT_EQ(pCamera->fieldOfView, 20.f);

    Engine::WorldContext lobby;
    lobby.worldType = Engine::WorldType::Lobby;
    World third(lobby);
    // The scene still has a main camera at this point, so the null below shows that a lobby world
    // does not pick it up either.
    third.InitWorld();
    EXPECT_EQ(third.GetCamera(), nullptr);

    // Both battle worlds refer to this one camera, so destroying it must make each of them report
    // null rather than a dead pointer.
    Platform::SceneObject::DestroyImmediate(pCamera->gameObject());
    EXPECT_EQ(pWorld->GetCamera(), nullptr) << "a camera that is gone reads as none";
    EXPECT_EQ(second.GetCamera(), nullptr);
    third.Cleanup();
    second.Cleanup();
    pWorld->Cleanup();
}
