/*
 * Google Test cases for how a battle's participants are put together and taken apart. A channel
 * gets its state from Init, and InitPawn then spawns a pawn and a controller and ties them to the
 * channel and the state, which is why Init has to come first. The first plain Player channel
 * counts as the local player, so the order in which channels are created decides how camps are
 * judged. Actors are pooled: a destroyed one can come back as somebody else's, and several tests
 * check that old references do not follow it. The remaining tests cover state attributes, ticking
 * while timed states are held, and a lobby world.
 */
#include "actors/Player.h"

#include <gtest/gtest.h>

#include "support/ActorWorld.h"
#include "actors/AIController.h"
#include "actors/GameAI.h"
#include "actors/GameAIState.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/StateHandler.h"
#include "actors/Vehicle.h"
#include "world/GamePlayerState.h"

namespace {

using Engine::AIController;
using Engine::Controller;
using Engine::GameAI;
using Engine::GameAIState;
using Engine::GamePlayerState;
using Engine::Player;
using Engine::PlayerCamp;
using Engine::PlayerController;
using Engine::PlayerPawn;
using Engine::PlayerState;
using Engine::TickType;
using Engine::Vehicle;
using Platform::Quaternion;
using Platform::Vector3;

class Participants : public ActorTest::ActorWorld {
protected:
    // A player channel with its state (camp) and its mount, as the world's player creation does.
    Player* MakePlayer(uint32_t nId, uint32_t nCamp, uint32_t nPet = 100101) {
        Player* p = pBattle->CreateActorChannel<Player>(nId);
        // The state's second id is the actor row: 100101 / 100 = 1001, the id the tests store with
        // PutActors before calling this. Init has to precede InitPawn, which refuses to spawn
        // anything for a channel without a state.
        p->Init<GamePlayerState>(nPet, nPet / 100, 0, nCamp, "p" + std::to_string(nId));
        p->InitPawn<Vehicle>(Vector3(1, 0, 1), Quaternion::identity);
        return p;
    }
};

TEST_F(Participants, PossessionBindsPawnControllerChannelAndState) {
    PutActors({ActorRow(1001, "Character/Mount", 2)});
    Player* pPlayer = MakePlayer(7, 1);
    // The channel hands back a general actor; the cast gives null if the pawn is not a Vehicle,
    // and the assert below catches that.
    auto* pMount = dynamic_cast<Vehicle*>(pPlayer->GetActor());
    ASSERT_NE(pMount, nullptr);
    EXPECT_EQ(pMount->GetName(), "Character/Mount");
    EXPECT_EQ(pMount->GetActorType(), Engine::ActorType::MORVANE);
    PlayerController* pController = pPlayer->GetPlayerController();
    ASSERT_NE(pController, nullptr);
    EXPECT_EQ(pController->GetName(), "PlayerController") << "controllers pool by class";
    EXPECT_EQ(pController->GetActorType(), Engine::ActorType::MORVANE);
    EXPECT_EQ(pController->GetPlayer(), pPlayer);
    EXPECT_EQ(pController->GetPawn(), pMount);
    EXPECT_EQ(pMount->GetController(), pController);
    EXPECT_EQ(pMount->Stat(), pPlayer->GetPlayerState());
    EXPECT_EQ(pPlayer->GetPawn(), pMount);
    EXPECT_EQ(pController->GetCamp(), 1u);
    EXPECT_TRUE(pPlayer->IsLocalPlayer()) << "the first plain Player channel is the local one";
    EXPECT_EQ(pWorld->GetLocalPlayerController(), pController);
    EXPECT_TRUE(pController->IsLocalPlayerController());
    ASSERT_NE(pWorld->AllPlayerController(), nullptr);
    EXPECT_EQ(pWorld->AllPlayerController()->size(), 1u);
    EXPECT_EQ(pWorld->AllPawn().size(), 1u);

    // Announced again: the same actors, moved.
    pMount->TakeDead(1);
    // A repeated InitPawn must reuse the pair it finds. The mount was marked dead just before, so
    // this also covers the return to life.
    EXPECT_EQ(pPlayer->InitPawn<Vehicle>(Vector3(5, 0, 5), Quaternion::identity), pMount);
    EXPECT_EQ(pMount->Position(), Vector3(5, 0, 5));
    // The controller has to move along with its pawn. A pawn follows its controller, so one left
    // at (1, 0, 1) would pull the mount back on the next tick.
    EXPECT_EQ(pController->Position(), Vector3(5, 0, 5));
    EXPECT_FALSE(pMount->IsDead()) << "a participant announced again comes back alive";
    // One mount and one controller: the second call spawned nothing new.
    EXPECT_EQ(pWorld->GetActorCount(), 2u);
}

TEST_F(Participants, RelativeCampTable) {
    struct Case { const char* strName; bool bLocalFirst; uint32_t nCamp; PlayerCamp eWant; };
    // The last row uses camp 1 again, which made a teamate two rows earlier. With no local
    // controller to compare against, the answer falls back to enemy.
    const Case kCases[] = {
        {"the local player itself", true, 1, PlayerCamp::me},
        {"same camp as the local player", true, 1, PlayerCamp::teamate},
        {"other camp", true, 2, PlayerCamp::enemy},
        {"no local controller yet", false, 1, PlayerCamp::enemy},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // The fixture is restarted for each row, because the local player is decided by the first
        // channel made and would otherwise carry over from the row before.
        TearDown();
        SetUp();
        PutActors({ActorRow(1001, "m", 2)});
        // This row is picked by its text, so the string here and the one in the table must stay
        // the same. If they differ, the row goes down the general path, where player 8 is judged
        // and can be a teamate but not me.
        if (std::string(c.strName) == "the local player itself") {
            Player* p = MakePlayer(7, c.nCamp);
            EXPECT_EQ(p->GetControllerBase()->GetPlayerCamp(), c.eWant);
            continue;
        }
        if (c.bLocalFirst) {
            MakePlayer(7, 1);
        } else {
            pBattle->CreateActorChannel<Player>(7);  // the local id is known, its controller is not
        }
        Player* pOther = MakePlayer(8, c.nCamp);
        EXPECT_EQ(pOther->GetControllerBase()->GetPlayerCamp(), c.eWant);
        EXPECT_FALSE(pOther->IsLocalPlayer());
    }
}

TEST_F(Participants, StateRules) {
    Player* pPlayer = pBattle->CreateActorChannel<Player>(7);
    PlayerState* pState = pPlayer->Init<PlayerState>(1, 2, 0, 1, "");
    EXPECT_EQ(pState->Name(), "7") << "an empty name becomes the id text";
    // Null reports just the mismatch of types. The values are still written into the existing
    // state, as the new name shows two lines further on.
    EXPECT_EQ(pPlayer->Init<GamePlayerState>(1, 2, 0, 1, "x"), nullptr) << "the state is not a GamePlayerState";
    EXPECT_EQ(pPlayer->GetPlayerState(), pState) << "a second Init refills the same state";
    EXPECT_EQ(pState->Name(), "x");

    struct Case { float fValue; int nHealth; };
    // Health cuts the fraction off towards zero: -0.9 gives 0 and -1.5 gives -1, where rounding
    // down would give -1 and -2. 1e20 does not fit an int, and such a conversion is undefined in
    // C++, so the result has to be held at the largest int.
    const Case kCases[] = {{99.9f, 99}, {-0.9f, 0}, {-1.5f, -1}, {1e20f, 2147483647}, {0.f, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fValue);
        // Key 2 is health, key 1 is maximum health and key 100 is the turning speed.
        pState->SetAttribute(2, c.fValue);
        EXPECT_EQ(pState->Health(), c.nHealth);
    }
    pState->SetMaxHealth(1000);
    EXPECT_EQ(pState->GetAttribute(1), 1000.f);
    EXPECT_EQ(pState->GetAttribute(100), 1000.f) << "the default turning speed";
    pState->SetAttribute(100, 720);
    EXPECT_EQ(pState->GetAttribute(100), 720.f);
    EXPECT_EQ(pState->RotSpeed(), 720.f);
    // A key that was never set reads 0; the turning speed above is different in having a default
    // of 1000.
    EXPECT_EQ(pState->GetAttribute(55), 0.f);
    EXPECT_TRUE(pState->CanBeAttack());

    GameAI* pAI = pBattle->CreateActorChannel<GameAI>(30);
    GameAIState* pAIState = pAI->Init<GameAIState>(5, 5, 0, 2, "");
    ASSERT_EQ(pAI->AIState(), pAIState);
    // Both 0 and 2 must refuse, so the rule is "equal to 1" and not "anything but zero".
    for (uint32_t n : {0u, 2u}) {
        pAIState->canBeAttack = n;
        EXPECT_FALSE(pAIState->CanBeAttack());
    }
    pAIState->canBeAttack = 1;
    EXPECT_TRUE(pAIState->CanBeAttack());
    pAIState->SetAttribute(2, 50);
    // Key 3 is not a health key. It is written so that the count below can show that it sends
    // nothing.
    pAIState->SetAttribute(3, 1);
    const auto hp = Commands("CmdPlayerAttributeWithHP");
    ASSERT_EQ(hp.size(), 1u) << "only health keys reach the interface";
    // Lua has one number type: the recording scripts hand integral values back as integers.
    EXPECT_EQ(std::get<int64_t>(hp[0].args[1]), 30);
    EXPECT_EQ(std::get<int64_t>(hp[0].args[2]), 50);
}

TEST_F(Participants, MissingStateOrRowIsLoggedAndMonstersGetAnAIController) {
    // Init is left out on purpose, so the channel has no state when its pawn is asked for.
    Player* pNoState = pBattle->CreateActorChannel<Player>(7);
    EXPECT_EQ(pNoState->InitPawn<PlayerPawn>(Vector3::zero, Quaternion::identity), nullptr);
    EXPECT_TRUE(log.Contains("playerstate NOT initialized!"));
    // The missing state is noticed early enough that neither a pawn nor a controller is left in
    // the world.
    EXPECT_EQ(pWorld->GetActorCount(), 0u);

    GameAI* pAI = pBattle->CreateActorChannel<GameAI>(40);
    // No row 901 has been stored. Unlike a missing state, this is merely logged: the pawn is still
    // made, but without the name it would have taken from the row.
    pAI->Init<GameAIState>(901, 901, 0, 2, "");
    PlayerPawn* pPawn = pAI->InitPawn<PlayerPawn>(Vector3::zero, Quaternion::identity);
    ASSERT_NE(pPawn, nullptr);
    EXPECT_TRUE(log.Contains("InitPawn Load Config 901 fail!"));
    EXPECT_EQ(pPawn->GetName(), "");
    AIController* pController = pAI->GetAIController();
    ASSERT_NE(pController, nullptr);
    EXPECT_EQ(pController->GetGameAI(), pAI);
    // It holds no timed states yet, so it has nothing to tick for.
    EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_None);
    EXPECT_EQ(pAI->GetPlayerController(), nullptr);
    // An AI controller is listed among the controllers in general but not among the player
    // controllers, so code that walks the player list does not meet monsters.
    EXPECT_EQ(pWorld->AllPlayerController()->size(), 0u);
    EXPECT_EQ(pWorld->AllController()->size(), 1u);
}

TEST_F(Participants, RemovingAChannelRecyclesItsPawnControllerAndHero) {
    PutActors({ActorRow(1001, "m", 2), ActorRow(2001, "h", 1)});
    Player* pPlayer = MakePlayer(7, 1);
    auto* pState = dynamic_cast<GamePlayerState*>(pPlayer->GetPlayerState());
    // The state must know the hero before InitHeroPawn is called: 2001 is the row the hero is
    // built from, and the name "h" checked below comes from that row.
    pState->InitHero(200101, 2001, 0);
    auto* pMount = dynamic_cast<Vehicle*>(pPlayer->GetActor());
    // Passing the mount seats the new hero on it. A second call finds the seated driver and
    // returns it instead of spawning another hero.
    PlayerPawn* pHero = pPlayer->InitHeroPawn(Vector3::zero, Quaternion::identity, pMount);
    ASSERT_NE(pHero, nullptr);
    EXPECT_EQ(pHero->GetName(), "h");
    EXPECT_EQ(pMount->GetDriver(), pHero);
    EXPECT_EQ(pPlayer->InitHeroPawn(Vector3::zero, Quaternion::identity, pMount), pHero) << "the seated driver";
    // Kept now, because the channel is deleted below. The controller goes back to the pool and can
    // still be examined through this pointer.
    Controller* pController = pPlayer->GetControllerBase();

    EXPECT_TRUE(pBattle->RemoveActorChannel(7));
    EXPECT_TRUE(pMount->Recycled());
    EXPECT_TRUE(pHero->Recycled());
    EXPECT_TRUE(pController->Recycled());
    EXPECT_EQ(pController->GetPlayer(), nullptr) << "a pooled controller forgets its deleted channel";
    EXPECT_EQ(pMount->GetController(), nullptr);
    EXPECT_EQ(pMount->Stat(), nullptr);
    EXPECT_TRUE(pWorld->AllPawn().empty());
    // The world's pointer to the local controller must be cleared too, or it would go on pointing
    // at a pooled object.
    EXPECT_EQ(pWorld->GetLocalPlayerController(), nullptr);
}

// The channel's pawn was recycled behind its back and handed to another participant: the
// channel's reference reads null and its Dispose leaves the other participant's pawn alone.
TEST_F(Participants, StalePawnReferenceIsCheckedOnUse) {
    PutActors({ActorRow(1001, "m", 2)});
    Player* pFirst = MakePlayer(7, 1);
    auto* pMount = dynamic_cast<Vehicle*>(pFirst->GetActor());
    // Destroyed through the world and not through the channel, so the channel still holds its
    // reference to the mount.
    pWorld->DestroyActor(pMount);
    Player* pSecond = MakePlayer(8, 1);
    // The whole test depends on this reuse. With a different object, the old reference would never
    // meet an actor that is alive again under another owner.
    ASSERT_EQ(pSecond->GetActor(), pMount) << "the pool handed the same object out again";
    EXPECT_EQ(pFirst->GetActor(), nullptr);
    EXPECT_EQ(pFirst->GetPawn(), nullptr);
    // Announced again, the first participant gets a new pawn, which its surviving controller takes.
    auto* pNewMount = pFirst->InitPawn<Vehicle>(Vector3(2, 0, 2), Quaternion::identity);
    ASSERT_NE(pNewMount, nullptr);
    EXPECT_NE(pNewMount, pMount);
    EXPECT_EQ(pFirst->GetPawn(), pNewMount);
    EXPECT_EQ(pSecond->GetPawn(), pMount);
    // Removing the first channel may recycle just what it still owns, the new mount. Going by the
    // old pointer would take away the second player's pawn.
    EXPECT_TRUE(pBattle->RemoveActorChannel(7));
    EXPECT_FALSE(pMount->Recycled());
    EXPECT_TRUE(pNewMount->Recycled());
    EXPECT_EQ(pSecond->GetPawn(), pMount);
}

// Interval ticking: an AI controller ticks only while it holds timed states.
TEST_F(Participants, AIControllerTicksOnlyWhileItHoldsStates) {
    Config::ConfigStatesUnit row;
    row.Id = 3001;
    // The state row is stored before a state with its id is added.
    PutStates({row});
    GameAI* pAI = pBattle->CreateActorChannel<GameAI>(40);
    pAI->Init<GameAIState>(901, 901, 0, 2, "");
    pAI->InitPawn<PlayerPawn>(Vector3::zero, Quaternion::identity);
    Controller* pController = pAI->GetControllerBase();
    // The first state starts the ticking: the controller goes from not ticking at all to interval
    // ticking.
    pController->AddState(1, 3001, 0, 0.1f, Vector3::zero, Quaternion::identity);
    EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_Interval);
    // The same key again, with 0.2 in place of 0.1. The state already held is prolonged, so the
    // count stays at 1 and the controller must go on ticking past the first end.
    pController->AddState(1, 3001, 0, 0.2f, Vector3::zero, Quaternion::identity);
    EXPECT_EQ(pController->GetStateHandle()->Count(), 1u) << "a listed key only moves its end";
    int nFrames = 0;
    // The state needs about 0.2 / 0.02 = 10 frames. The limit of 100 makes a controller that never
    // stops end in a failed check and not in an endless loop.
    while (pController->tickFunction.TickType != TickType::Tick_None && nFrames++ < 100) {
        // The clock is moved on before the world ticks, so that the expiry check sees the new
        // time.
        Platform::Time::AdvanceFrame(0.02f);
        pWorld->Tick(0.02f);
    }
    EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_None);
    EXPECT_TRUE(pController->GetStateHandle()->IsEmpty());
    EXPECT_GE(Platform::Time::unscaledTime(), 0.2f) << "not before its time";
    EXPECT_EQ(pWorld->GetTickList().Head, pAI->GetActor()) << "only the pawn still ticks";
}

TEST_F(Participants, PlayerControllerKeepsEveryFrameTickingThroughStates) {
    Config::ConfigStatesUnit row;
    row.Id = 3001;
    PutStates({row});
    PutActors({ActorRow(1001, "m", 2)});
    Player* pPlayer = MakePlayer(7, 1);
    Controller* pController = pPlayer->GetControllerBase();
    EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_EveryFrame);
    pController->AddState(1, 3001, 0, 0.05f, Vector3::zero, Quaternion::identity);
    // Adding a state must not turn every-frame ticking into interval ticking, which is what it
    // starts for an AI controller.
    EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_EveryFrame);
    // Ten frames of 0.02 make 0.2 seconds, four times the length of the state, so running out of
    // frames means that it did not expire.
    for (int i = 0; i < 10 && !pController->GetStateHandle()->IsEmpty(); ++i) {
        Platform::Time::AdvanceFrame(0.02f);
        pWorld->Tick(0.02f);
    }
    EXPECT_TRUE(pController->GetStateHandle()->IsEmpty()) << "expired in the slow tick";
    // The last state running out does not stop a player controller, whereas an AI controller goes
    // back to not ticking.
    EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_EveryFrame);
    EXPECT_FALSE(pController->ShouldDestroyWhenPaused());
}

TEST_F(Participants, ControllerWithoutChannelAndSecondInitialize) {
    auto* pController = pWorld->SpawnActor<AIController>("AIController", Vector3::zero, Quaternion::identity);
    // Without a channel there is no state to ask for a camp, and the answer is 0.
    EXPECT_EQ(pController->GetCamp(), 0u);
    EXPECT_TRUE(pController->IsInitialized());
    auto* pHandle = pController->GetStateHandle();
    // Spawning has already initialised the controller. A second call must log and keep the present
    // handlers, since new ones would drop the states held in the old.
    pController->Initialize();
    EXPECT_TRUE(log.Contains("skill handle exist when initialize!!"));
    EXPECT_TRUE(log.Contains("state handle exist when initialize!!"));
    EXPECT_EQ(pController->GetStateHandle(), pHandle);
    // A reused controller keeps its handlers.
    pWorld->DestroyActor(pController);
    auto* pAgain = pWorld->SpawnActor<AIController>("AIController", Vector3::zero, Quaternion::identity);
    // The pool returns the same object for the same name, which is what makes the comparison of
    // handlers below meaningful.
    ASSERT_EQ(pAgain, pController);
    EXPECT_EQ(pAgain->GetStateHandle(), pHandle);
}

TEST_F(Participants, LobbyWorldHasNoControllerLists) {
    Engine::WorldContext ctx;
    ctx.worldType = Engine::WorldType::Lobby;
    Engine::World lobby(ctx);
    auto* pController = lobby.SpawnActor<PlayerController>("PlayerController", Vector3::zero, Quaternion::identity);
    // A lobby world gives a null list here, not an empty one, so callers have to test the pointer
    // before they use it.
    EXPECT_EQ(lobby.AllPlayerController(), nullptr);
    EXPECT_EQ(lobby.GetLocalPlayerController(), nullptr);
    lobby.DestroyActor(pController);
    // This world belongs to the test and not to the fixture, so it is cleaned up here before it
    // goes out of scope.
    lobby.Cleanup();
}

}  // namespace
