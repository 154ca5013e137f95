#include "platform/engine/Animator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Platform::Animator;

TEST(Animator, RecordKeepsTheLatestWritesInOrderOnceFull) {
    Animator animator;
    const int nWrites = static_cast<int>(Animator::kMaxEvents) + 44;
    for (int i = 0; i < nWrites; ++i) animator.SetFloat("a parameter name past any inline buffer", static_cast<float>(i));
    const auto events = animator.Events();
    ASSERT_EQ(events.size(), Animator::kMaxEvents);
    EXPECT_EQ(events.front().fValue, 44.f) << "the oldest kept write";
    EXPECT_EQ(events.back().fValue, static_cast<float>(nWrites - 1));
    for (size_t i = 1; i < events.size(); ++i) ASSERT_EQ(events[i].fValue, events[i - 1].fValue + 1.f) << "at " << i;
    EXPECT_EQ(events.back().strKind, "SetFloat");
    EXPECT_EQ(events.back().strName, "a parameter name past any inline buffer");
    EXPECT_EQ(animator.GetFloat("a parameter name past any inline buffer"), static_cast<float>(nWrites - 1));
}

TEST(Animator, ClearedRecordStartsAfreshAndNamesAWriteByHash) {
    Animator animator;
    for (int i = 0; i < 10; ++i) animator.SetBool("b", i % 2 == 0);
    animator.ClearEvents();
    EXPECT_TRUE(animator.Events().empty());
    animator.SetFloat(-123456, 2.5f);
    animator.Update(0.02f);
    const auto events = animator.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].strKind, "SetFloat");
    EXPECT_EQ(events[0].strName, "#-123456");
    EXPECT_EQ(events[0].fValue, 2.5f);
    EXPECT_EQ(events[1].strKind, "Update");
    EXPECT_EQ(events[1].strName, "");
    EXPECT_EQ(animator.GetFloat(-123456), 2.5f);
}

}  // namespace
