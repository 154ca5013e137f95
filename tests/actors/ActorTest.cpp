/*
 * Exercises spawned actors through a real World: tick registration, the pose stored at spawn, the
 * default camera view, and what is left of an actor once it is destroyed. The lifetime tests share
 * one pattern: take a handle or timer token in one life, end that life with DestroyActor, Cleanup
 * or the world's destruction, then check that the old reference is dead. Several spawn the same
 * class and name again after DestroyActor, because the pool then returns the same address and a
 * bare pointer could not tell the two lives apart.
 */
#include "actors/Actor.h"

#include <gtest/gtest.h>

#include "actors/ViewInfo.h"
#include "core/TimerManager.h"
#include "world/World.h"

namespace {

using Engine::Actor;
using Engine::ActorHandle;
using Engine::TickType;
using Engine::World;
using Platform::Quaternion;
using Platform::Vector3;

// The tick type is set in the constructor, so it is in place before the spawn can read it; a plain
// Actor stays at Tick_None and does not register.
class Ticker : public Actor {
public:
    Ticker() { tickFunction.TickType = TickType::Tick_EveryFrame; }
};

// The caller owns the world, so a test can end it early with reset() or by letting the pointer
// leave its scope.
std::unique_ptr<World> MakeWorld() {
    Engine::WorldContext ctx;
    ctx.worldType = Engine::WorldType::Battle;
    return std::make_unique<World>(ctx);
}

// The counter is captured by reference, so it must stay alive for as long as the act can still
// run. Its address is part of the key, which gives acts for different counters different keys.
Engine::Act<> Counter(int& n) {
    return Engine::Act<>::Keyed(&n, 1, [&n] { ++n; });
}

TEST(Actor, SetTickTwiceOnTheOnlyMemberKeepsOneEntry) {
    auto pWorld = MakeWorld();
    Actor* p = pWorld->SpawnActor<Actor>("a", Vector3(), Quaternion::identity);
    EXPECT_EQ(pWorld->GetTickList().Head, nullptr) << "Tick_None does not register";
    p->SetTick(TickType::Tick_EveryFrame);
    // The only member of the list has null Prev and Next, just like an actor that was never added,
    // so the links alone cannot show that it is registered already.
    p->SetTick(TickType::Tick_EveryFrame);
    EXPECT_EQ(pWorld->GetTickList().Head, p);
    EXPECT_EQ(pWorld->GetTickList().Tail, p);
    EXPECT_EQ(p->tickFunction.Prev, nullptr);
    EXPECT_EQ(p->tickFunction.Next, nullptr);
    p->SetTick(TickType::Tick_None);
    EXPECT_EQ(pWorld->GetTickList().Head, nullptr);
    EXPECT_EQ(p->tickFunction.TickType, TickType::Tick_None);
}

TEST(Actor, PostActorCreatedStoresThePoseThenBeginsPlay) {
    auto pWorld = MakeWorld();
    const Quaternion rot = Quaternion::Euler(0, 90, 0);
    Actor* p = pWorld->SpawnActor<Ticker>("a", Vector3(4, 5, 6), rot);
    EXPECT_EQ(p->Position(), Vector3(4, 5, 6));
    EXPECT_EQ(p->Rotation(), rot);
    EXPECT_EQ(p->Scale(), Vector3(1, 1, 1));
    EXPECT_TRUE(p->HasBegunPlay());
    EXPECT_EQ(p->GetName(), "a");
    EXPECT_EQ(p->GetWorld(), pWorld.get());
}

// The base view is whatever the actor's eyes say, so a subclass that only moves its eyes gets a
// matching camera without overriding CalcCamera.
class RaisedEyes : public Actor {
public:
    void GetActorEyesViewPoint(Vector3& pos, Quaternion& rot) const override {
        pos = Position() + Vector3(0, 2, 0);
        rot = Quaternion::Euler(30, 0, 0);
    }
};

TEST(Actor, BaseCameraViewComesFromTheEyes) {
    auto pWorld = MakeWorld();
    const Quaternion rot = Quaternion::Euler(0, 45, 0);
    Actor* pPlain = pWorld->SpawnActor<Actor>("plain", Vector3(1, 2, 3), rot);
    Engine::ViewInfo view;
    pPlain->CalcCamera(0.016f, view);
    EXPECT_EQ(view.location, Vector3(1, 2, 3));
    EXPECT_EQ(view.rotation, rot);

    // The eyes add (0, 2, 0) to the spawn point (4, 0, 5), giving (4, 2, 5), and replace the
    // identity rotation with a 30 degree pitch. The view object is reused, so both fields must be
    // overwritten.
    Actor* pRaised = pWorld->SpawnActor<RaisedEyes>("raised", Vector3(4, 0, 5), Quaternion::identity);
    pRaised->CalcCamera(0.016f, view);
    EXPECT_EQ(view.location, Vector3(4, 2, 5));
    EXPECT_EQ(view.rotation, Quaternion::Euler(30, 0, 0));
}

TEST(ActorLifetime, HandleGoesNullOnRecycleReuseAndCleanup) {
    auto pWorld = MakeWorld();
    Actor* p = pWorld->SpawnActor<Ticker>("fx", Vector3(), Quaternion::identity);
    ActorHandle handle(p);
    EXPECT_EQ(handle.Get(), p);
    EXPECT_EQ(handle.GetAs<Ticker>(), p);
    pWorld->DestroyActor(p);
    EXPECT_EQ(handle.Get(), nullptr);
    // The same address is required here; with a different one, the null answer from the old handle
    // below would prove nothing about reuse.
    ASSERT_EQ(pWorld->SpawnActor<Ticker>("fx", Vector3(), Quaternion::identity), p) << "reused from the pool";
    EXPECT_EQ(handle.Get(), nullptr) << "the old handle does not see the new life";
    ActorHandle fresh(p);
    EXPECT_EQ(fresh.Get(), p);
    pWorld->Cleanup();
    EXPECT_EQ(fresh.Get(), nullptr);
    pWorld.reset();
    EXPECT_EQ(fresh.Get(), nullptr) << "the freed actor is never read";
    EXPECT_FALSE(ActorHandle(nullptr));
}

// An actor whose class puts another base first, so that its address as a Ticker differs from its
// address as an Actor: a cast remembered by the handle must be the adjusted pointer.
struct Tagged {
    virtual ~Tagged() = default;
    int nTag = 7;
};
class TaggedTicker : public Tagged, public Ticker {};

TEST(ActorLifetime, HandleCastsAreRightForEveryTypeAndLife) {
    auto pWorld = MakeWorld();
    auto* p = pWorld->SpawnActor<TaggedTicker>("tagged", Vector3(), Quaternion::identity);
    ASSERT_NE(p, nullptr);
    ActorHandle handle(p);
    // Both sides go through void* because comparing the typed pointers directly would convert one
    // to the other's type and find them equal.
    ASSERT_NE(static_cast<void*>(static_cast<Actor*>(p)), static_cast<void*>(p)) << "the fixture needs an adjusted base";
    // Three types are asked for in turn, so an answer remembered for one type must not be returned
    // for another.
    for (int i = 0; i < 2; ++i) {  // asked again, each answer must stay the same
        EXPECT_EQ(handle.GetAs<TaggedTicker>(), p);
        EXPECT_EQ(handle.GetAs<Ticker>(), static_cast<Ticker*>(p));
        EXPECT_EQ(handle.GetAs<Tagged>(), static_cast<Tagged*>(p));
        ASSERT_NE(handle.GetAs<Tagged>(), nullptr);
        EXPECT_EQ(handle.GetAs<Tagged>()->nTag, 7);
    }
    auto* pPlain = pWorld->SpawnActor<Ticker>("plain", Vector3(), Quaternion::identity);
    ActorHandle plain(pPlain);
    EXPECT_EQ(plain.GetAs<Ticker>(), pPlain);
    EXPECT_EQ(plain.GetAs<TaggedTicker>(), nullptr) << "not that type";
    // Asked again after the failed cast, since a null remembered for TaggedTicker must not spoil
    // the answer for Ticker.
    EXPECT_EQ(plain.GetAs<Ticker>(), pPlain);
    const ActorHandle copy = handle;  // a copy made after the casts answers the same
    EXPECT_EQ(copy.GetAs<Ticker>(), static_cast<Ticker*>(p));
    pWorld->DestroyActor(p);
    EXPECT_EQ(handle.GetAs<TaggedTicker>(), nullptr) << "a remembered cast does not outlive the life";
    EXPECT_EQ(copy.GetAs<Ticker>(), nullptr);
    ASSERT_EQ(pWorld->SpawnActor<TaggedTicker>("tagged", Vector3(), Quaternion::identity), p);
    EXPECT_EQ(handle.GetAs<Ticker>(), nullptr) << "nor reaches the next life";
    EXPECT_EQ(ActorHandle(p).GetAs<Ticker>(), static_cast<Ticker*>(p));
}

TEST(ActorLifetime, TimersOfARecycledActorNeverRun) {
    auto pWorld = MakeWorld();
    Engine::TimerManager timers;
    Actor* p = pWorld->SpawnActor<Ticker>("fx", Vector3(), Quaternion::identity);
    int nOld = 0;
    int nNew = 0;
    // The token is taken during the first life. Both timers are due at 0.1 and the single tick
    // covers 0.2, so only the token's life decides which one runs.
    timers.SetTimer(0.1f, Counter(nOld), p->TimerToken());
    pWorld->DestroyActor(p);
    pWorld->SpawnActor<Ticker>("fx", Vector3(), Quaternion::identity);
    // p is used again without looking at the spawn's result, which relies on the pool handing back
    // the same address.
    timers.SetTimer(0.1f, Counter(nNew), p->TimerToken());
    timers.Tick(0.2f);
    EXPECT_EQ(nOld, 0);
    EXPECT_EQ(nNew, 1);
}

TEST(ActorLifetime, TimersOfACleanedUpWorldAndItsActorsNeverRun) {
    // The manager is declared outside the block so that it outlives the world whose tokens it
    // holds.
    Engine::TimerManager timers;
    int nWorld = 0;
    int nActor = 0;
    int nFree = 0;
    {
        auto pWorld = MakeWorld();
        Actor* p = pWorld->SpawnActor<Ticker>("a", Vector3(), Quaternion::identity);
        timers.SetTimer(0.1f, Counter(nWorld), pWorld->TimerToken());
        timers.SetTimer(0.1f, Counter(nActor), p->TimerToken());
        timers.SetTimer(0.1f, Counter(nFree));
        pWorld->Cleanup();
        timers.Tick(0.2f);
        EXPECT_EQ(nWorld, 0) << "cleaned up, not yet destroyed";
        EXPECT_EQ(nActor, 0);
    }
    // The temporary world is destroyed at the end of this statement, so its token is already dead
    // when the next tick comes.
    timers.SetTimer(0.1f, Counter(nWorld), MakeWorld()->TimerToken());
    timers.Tick(0.2f);
    EXPECT_EQ(nWorld, 0);
    // Still 1 after two ticks that each pass the delay: the timer fires once and does not repeat.
    EXPECT_EQ(nFree, 1) << "timers without an owner are untouched";
}

}  // namespace
