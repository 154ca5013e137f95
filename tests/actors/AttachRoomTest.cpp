// A pawn's first effects on a bone take no heap: the bone's child list got its room when the
// model was bound, and the pawn keeps its first attached effects in itself. Past that room
// both still hold every effect, in order, and ending one takes out only that one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/FxActor.h"
#include "actors/InlineList.h"
#include "actors/Pawn.h"
#include "actors/PlayerPawn.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "support/ActorWorld.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::FxActor;
using Platform::Quaternion;
using Platform::Vector3;

class AttachRoom : public ActorTest::ActorWorld {
protected:
    // An effect with its scene object there, as a cast's effect is once its template loaded.
    FxActor* LoadedFx(const std::string& strName) {
        FxActor* pFx = pWorld->SpawnActor<FxActor>(strName, Vector3::zero, Quaternion::identity);
        EXPECT_TRUE(models.Answer(strName, Platform::SceneObject::CreateTemplate(strName)));
        EXPECT_NE(pFx->gameObj(), nullptr);
        return pFx;
    }
};

TEST_F(AttachRoom, ABoneTakesItsFirstEffectsWithoutHeapAndHoldsTheRestInOrder) {
    Engine::Pawn* pPawn = pWorld->SpawnActor<Engine::PlayerPawn>("p", Vector3(2, 0, 2), Quaternion::identity);
    ASSERT_TRUE(models.Answer("p", ActorTest::MakeModel("p", {"dummy_hand_0", "dummy_head_0"})));
    const Util::FName hand("dummy_hand_0");
    Platform::Transform* pBone = pPawn->FindSocket(hand) ? pPawn->FindSocket(hand)->GetTransform() : nullptr;
    ASSERT_NE(pBone, nullptr);
    ASSERT_EQ(pBone->childCount(), 0);

    std::vector<FxActor*> lstFx;
    for (int i = 0; i < 7; ++i) lstFx.push_back(LoadedFx("fx_" + std::to_string(i)));
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    for (size_t i = 0; i < 4; ++i) {
        pPawn->AttachToDummy(hand, lstFx[i]);
        lstFx[i]->AttachToPawn(pPawn);
    }
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "the room the model's binding made";
    for (size_t i = 4; i < lstFx.size(); ++i) {
        pPawn->AttachToDummy(hand, lstFx[i]);
        lstFx[i]->AttachToPawn(pPawn);
    }
    ASSERT_EQ(pBone->childCount(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(pBone->GetChild(i), lstFx[i]->gameObj()->transform()) << "in attach order, " << i;
    EXPECT_EQ(pPawn->AttachFxActorCount(), 7u);

    // One inside the pawn's own room and one past it end: the others stay recorded and are the
    // ones a hide reaches.
    lstFx[1]->EndFX();
    lstFx[5]->EndFX();
    EXPECT_EQ(pPawn->AttachFxActorCount(), 5u);
    pPawn->SetActiveWithAttachFxActor(false);
    for (size_t i : {0u, 2u, 3u, 4u, 6u}) EXPECT_FALSE(lstFx[i]->gameObj()->activeSelf()) << i;
    pPawn->SetActiveWithAttachFxActor(true);
    for (size_t i : {0u, 2u, 3u, 4u, 6u}) EXPECT_TRUE(lstFx[i]->gameObj()->activeSelf()) << i;
    for (size_t i : {0u, 2u, 3u, 4u, 6u}) lstFx[i]->EndFX();
    EXPECT_EQ(pPawn->AttachFxActorCount(), 0u);
}

// Erasing keeps the others' order across the inline part and the rest, and a cleared list
// starts clean with its room kept.
TEST(InlineList, EraseKeepsOrderAcrossTheInlinePartAndTheRest) {
    struct Case {
        size_t nCount;
        size_t nErase;
    };
    const Case kCases[] = {{1, 0}, {3, 1}, {3, 2}, {4, 3}, {4, 0}, {6, 0}, {6, 3}, {6, 4}, {6, 5}, {9, 2}, {5, 7}};
    for (const Case& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.nCount << " erase " << k.nErase);
        Engine::InlineList<int, 4> lst;
        std::vector<int> want;
        for (size_t i = 0; i < k.nCount; ++i) {
            lst.push_back(static_cast<int>(i) + 10);
            want.push_back(static_cast<int>(i) + 10);
        }
        lst.erase_at(k.nErase);
        if (k.nErase < want.size()) want.erase(want.begin() + static_cast<std::ptrdiff_t>(k.nErase));
        std::vector<int> got;
        for (size_t i = 0; i < lst.size(); ++i) got.push_back(lst[i]);
        EXPECT_EQ(got, want);
        EXPECT_EQ(lst.empty(), want.empty());
        lst.push_back(99);  // the next one goes at the end
        EXPECT_EQ(lst[lst.size() - 1], 99);
        lst.clear();
        EXPECT_EQ(lst.size(), 0u);
        EXPECT_TRUE(lst.empty());
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        for (size_t i = 0; i < k.nCount; ++i) lst.push_back(static_cast<int>(i));
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "room kept from the first fill";
        for (size_t i = 0; i < k.nCount; ++i) EXPECT_EQ(lst[i], static_cast<int>(i));
    }
}

}  // namespace
