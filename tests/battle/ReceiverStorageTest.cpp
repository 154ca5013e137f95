// Receivers made beyond their id's pool of two: a burst of one kind needs more than the pool keeps,
// and those beyond it are dropped when they come back. The next burst's new receivers are built in
// their memory, with their messages' room, rather than on the heap, while the pool still keeps two
// and the others are new, their messages empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "battle/GameBattleSocketReceiverFactory.h"
#include "messages/BattleMsg.h"
#include "messages/MsgSkillCD.h"
#include "net/ReceiverStorage.h"
#include "util/alloc/AllocationCount.h"

using namespace NetDriver;

namespace {

constexpr int kSkillCD = GameMsg::BattleMsg::_MSG_SKILLCD;

GameMsg::MsgSkillCDRecv& SkillCD(const IReceiverPtr& p) { return static_cast<GameMsg::MsgSkillCDRecv&>(*p); }

TEST(ReceiverStorage, ABurstBeyondThePoolIsBuiltAgainInTheDroppedReceiversMemory) {
    GameBattleSocketReceiverFactory factory;
    constexpr int kBurst = 6;
    constexpr size_t kSkills = 12;
    // Twice: the first burst may be the first of its size and find no memory waiting.
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        std::vector<IReceiverPtr> lst;
        for (int i = 0; i < kBurst; ++i) lst.push_back(factory.CreateReceiver(kSkillCD));
        std::vector<IReceiver*> lstDropped;
        for (int i = 0; i < kBurst; ++i) {
            SkillCD(lst[i]).msg.PlayerID = 100 + static_cast<uint32_t>(i);
            SkillCD(lst[i]).msg.SkillInfo.resize(kSkills);  // a read's list, with its room
            if (i >= 2) lstDropped.push_back(lst[i].get());
            factory.RecycleReceiver(kSkillCD, std::move(lst[i]));
        }
        ASSERT_EQ(factory.PooledCount(kSkillCD), 2u) << "the pool keeps two idle, whatever comes back";

        std::vector<IReceiverPtr> lstAgain;
        lstAgain.reserve(kBurst);
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        for (int i = 0; i < kBurst; ++i) lstAgain.push_back(factory.CreateReceiver(kSkillCD));
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a receiver beyond the pool came from the heap";
        // The two pooled ones come back as they were; the others are new receivers, their
        // messages empty, in the memory the dropped ones left.
        EXPECT_EQ(SkillCD(lstAgain[0]).msg.PlayerID, 100u);
        EXPECT_EQ(SkillCD(lstAgain[1]).msg.PlayerID, 101u);
        std::vector<IReceiver*> lstNew;
        for (int i = 2; i < kBurst; ++i) {
            EXPECT_EQ(SkillCD(lstAgain[i]).msg.PlayerID, 0u) << i;
            EXPECT_TRUE(SkillCD(lstAgain[i]).msg.SkillInfo.empty()) << i;
            EXPECT_GE(SkillCD(lstAgain[i]).msg.SkillInfo.capacity(), kSkills) << "a new receiver's list has no room for its read";
            EXPECT_EQ(lstAgain[i]->MsgID(), kSkillCD);
            lstNew.push_back(lstAgain[i].get());
        }
        std::sort(lstNew.begin(), lstNew.end());
        std::sort(lstDropped.begin(), lstDropped.end());
        EXPECT_EQ(lstNew, lstDropped);
        for (auto& p : lstAgain) factory.RecycleReceiver(kSkillCD, std::move(p));
    }
}

// Every id the factory knows has its pool from the start: the first receiver of an id to come
// back is pooled without the heap, whichever frame that falls in.
TEST(ReceiverStorage, EveryKnownIdsPoolIsThereBeforeItsFirstReceiverComesBack) {
    GameBattleSocketReceiverFactory factory;
    for (const int nId : GameBattleSocketReceiverFactory::ReceiverIds()) {
        SCOPED_TRACE(nId);
        IReceiverPtr p = factory.CreateReceiver(nId);
        ASSERT_NE(p, nullptr);
        IReceiver* pRaw = p.get();
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        factory.RecycleReceiver(nId, std::move(p));
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u);
        EXPECT_EQ(factory.PooledCount(nId), 1u);
        EXPECT_EQ(factory.CreateReceiver(nId).get(), pRaw);
    }
}

// Made on the receiving thread, dropped on the main thread: the blocks cross between them, and
// the shelf keeps only its capacity.
TEST(ReceiverStorage, BlocksCrossThreadsAndTheShelfKeepsOnlyItsCapacity) {
    struct Odd { char a[sizeof(int) * 3 + 1]; };  // a size of this test's own
    using Alloc = ReceiverAllocator<Odd>;
    constexpr size_t kCapacity = Alloc::Shelf::kCapacity;
    ASSERT_EQ(Alloc::Shelf::Instance().FreeCount(), 0u);
    std::vector<Odd*> lst;
    std::thread([&] {
        for (size_t i = 0; i < kCapacity + 20; ++i) lst.push_back(Alloc{}.allocate(1));
    }).join();
    for (Odd* p : lst) Alloc{}.deallocate(p, 1);  // the heap takes those beyond the capacity
    EXPECT_EQ(Alloc::Shelf::Instance().FreeCount(), kCapacity);

    const std::set<Odd*> kept(lst.begin(), lst.begin() + kCapacity);
    std::vector<Odd*> lstAgain;
    std::thread([&] {
        for (size_t i = 0; i < kCapacity; ++i) lstAgain.push_back(Alloc{}.allocate(1));
    }).join();
    EXPECT_EQ(Alloc::Shelf::Instance().FreeCount(), 0u);
    EXPECT_EQ(std::set<Odd*>(lstAgain.begin(), lstAgain.end()), kept);
    for (Odd* p : lstAgain) Alloc{}.deallocate(p, 1);
}

}  // namespace
