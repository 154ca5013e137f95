/*
 * Checks the animator's event record, a bounded log of parameter writes and updates, and that
 * parameters and triggers work whether or not it is kept. The switch for recording is static and
 * so shared by all animators: the fixture turns it on around each of its tests, while the last
 * test expects it off and flips it itself. Events() gives the entries oldest first, and the tests
 * compare their kind, name and value with the writes they made.
 */
#include "platform/engine/Animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Platform::Animator;

// The record is off in the program; these tests read it.
class AnimatorRecord : public ::testing::Test {
protected:
    // Must come before the writes: a write made with recording off is not added later.
    void SetUp() override { Animator::SetRecording(true); }
    // The plain Animator test below asserts that recording is off, so it must not be left on.
    void TearDown() override { Animator::SetRecording(false); }
};

TEST_F(AnimatorRecord, RecordKeepsTheLatestWritesInOrderOnceFull) {
    Animator animator;
    // 44 writes more than the record holds: values 0 to 43 are pushed out and 44 becomes the
    // oldest.
    const int nWrites = static_cast<int>(Animator::kMaxEvents) + 44;
    for (int i = 0; i < nWrites; ++i) animator.SetFloat("a parameter name past any inline buffer", static_cast<float>(i));
    const auto events = animator.Events();
    ASSERT_EQ(events.size(), Animator::kMaxEvents);
    EXPECT_EQ(events.front().fValue, 44.f) << "the oldest kept write";
    EXPECT_EQ(events.back().fValue, static_cast<float>(nWrites - 1));
    // Each value is one above the last, so no entry is lost or out of order where old ones gave
    // way.
    for (size_t i = 1; i < events.size(); ++i) ASSERT_EQ(events[i].fValue, events[i - 1].fValue + 1.f) << "at " << i;
    EXPECT_EQ(events.back().strKind, "SetFloat");
    EXPECT_EQ(events.back().strName, "a parameter name past any inline buffer");
    EXPECT_EQ(animator.GetFloat("a parameter name past any inline buffer"), static_cast<float>(nWrites - 1));
}

TEST_F(AnimatorRecord, ClearedRecordStartsAfreshAndNamesAWriteByHash) {
    Animator animator;
    for (int i = 0; i < 10; ++i) animator.SetBool("b", i % 2 == 0);
    animator.ClearEvents();
    EXPECT_TRUE(animator.Events().empty());
    animator.SetFloat(-123456, 2.5f);
    animator.Update(0.02f);
    const auto events = animator.Events();
    // The ten SetBool entries are gone; what remains is the write and the Update, which is an
    // entry too, with an empty name. A write by hash has no name to show and is listed as "#" and
    // the signed number.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].strKind, "SetFloat");
    EXPECT_EQ(events[0].strName, "#-123456");
    EXPECT_EQ(events[0].fValue, 2.5f);
    EXPECT_EQ(events[1].strKind, "Update");
    EXPECT_EQ(events[1].strName, "");
    EXPECT_EQ(animator.GetFloat(-123456), 2.5f);
}

TEST(Animator, WithRecordingOffTheParametersStillTakeTheirWritesAndNothingIsRecorded) {
    ASSERT_FALSE(Animator::Recording()) << "the program runs with the record off";
    Animator animator;
    // Three times the capacity, enough to fill the record and wrap it if these writes were
    // recorded.
    for (int i = 0; i < 3 * static_cast<int>(Animator::kMaxEvents); ++i) animator.SetFloat(-7, static_cast<float>(i));
    animator.SetFloat("speed", 4.5f);
    animator.SetBool("grounded", true);
    animator.SetTrigger("jump");
    EXPECT_EQ(animator.GetFloat(-7), static_cast<float>(3 * Animator::kMaxEvents - 1));
    EXPECT_EQ(animator.GetFloat("speed"), 4.5f);
    EXPECT_TRUE(animator.GetBool("grounded"));
    EXPECT_TRUE(animator.IsTriggerPending("jump"));
    animator.Update(0.02f);
    EXPECT_FALSE(animator.IsTriggerPending("jump"));
    EXPECT_EQ(animator.PlayedTriggers(), std::vector<std::string>{"jump"}) << "what Update consumed is kept either way";
    EXPECT_TRUE(animator.Events().empty());

    Animator::SetRecording(true);
    animator.SetFloat(-7, 1.f);
    Animator::SetRecording(false);
    // One entry, not more: turning recording on brings back none of the earlier writes.
    ASSERT_EQ(animator.Events().size(), 1u) << "a write made while recording is on is kept";
    EXPECT_EQ(animator.Events()[0].strName, "#-7");
}

}  // namespace
