// A socket keeps its first bound actors in itself and the rest in a list: binding order, the
// drop of recycled actors and unbinding read the same across the two.
#include <gtest/gtest.h>

#include <vector>

#include "actors/FxActor.h"
#include "actors/Pawn.h"
#include "actors/PlayerPawn.h"
#include "support/ActorWorld.h"

namespace {

using Engine::FxActor;
using Platform::Quaternion;
using Platform::Vector3;

class BoneSocketBind : public ActorTest::ActorWorld {};

TEST_F(BoneSocketBind, OrderDropsAndUnbindsHoldPastTheInlineOnes) {
    Engine::Pawn* pPawn = pWorld->SpawnActor<Engine::PlayerPawn>("p", Vector3(1, 0, 1), Quaternion::identity);
    const Util::FName dummy("dummy_middle_0");
    std::vector<FxActor*> lstFx;
    for (int i = 0; i < 7; ++i) lstFx.push_back(pWorld->SpawnActor<FxActor>("fx", Vector3::zero, Quaternion::identity));
    for (FxActor* p : lstFx) pPawn->AttachToDummy(dummy, p);
    pPawn->AttachToDummy(dummy, lstFx[5]);  // bound already: not twice
    auto Bound = [&] {
        const Engine::BoneSocket* pSocket = pPawn->FindSocket(dummy);
        return pSocket ? pSocket->BoundActors() : std::vector<Engine::GameActor*>{};
    };
    EXPECT_EQ(Bound(), std::vector<Engine::GameActor*>(lstFx.begin(), lstFx.end()));

    // One inline and one past them recycled, one past them unbound: the others keep their order,
    // and the next bind fills the room at the end.
    pWorld->DestroyActor(lstFx[1]);
    pWorld->DestroyActor(lstFx[5]);
    pPawn->UnAttachToDummy(dummy, lstFx[4]);
    EXPECT_EQ(Bound(), (std::vector<Engine::GameActor*>{lstFx[0], lstFx[2], lstFx[3], lstFx[6]}));
    FxActor* pLate = pWorld->SpawnActor<FxActor>("fx_late", Vector3::zero, Quaternion::identity);
    pPawn->AttachToDummy(dummy, pLate);
    pPawn->AttachToDummy(dummy, lstFx[4]);
    EXPECT_EQ(Bound(), (std::vector<Engine::GameActor*>{lstFx[0], lstFx[2], lstFx[3], lstFx[6], pLate, lstFx[4]}));
    for (Engine::GameActor* p : Bound()) pPawn->UnAttachToDummy(dummy, p);
    EXPECT_TRUE(Bound().empty());
    pPawn->AttachToDummy(dummy, lstFx[0]);
    EXPECT_EQ(Bound(), std::vector<Engine::GameActor*>{lstFx[0]});
}

}  // namespace
