// An animator keeps its first few floats in itself and the rest apart: every float must read back
// what was last written to it, wherever it is kept, and a copy for Instantiate takes them all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Animator.h"

namespace {

using Platform::Animator;

TEST(AnimatorFloats, EveryFloatReadsItsLastWriteAcrossTheInlineEdge) {
    Animator animator;
    constexpr int kNames = 9;  // past any inline room
    for (int i = 0; i < kNames; ++i) animator.SetFloat(1000 + i, static_cast<float>(i));
    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(animator.GetFloat(1000 + i), static_cast<float>(i));
    }
    // Written again, in another order: each keeps one place (no second entry shadows the first).
    for (int i = kNames - 1; i >= 0; --i) animator.SetFloat(1000 + i, 0.5f + static_cast<float>(10 * i));
    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(animator.GetFloat(1000 + i), 0.5f + static_cast<float>(10 * i));
    }
    EXPECT_EQ(animator.GetFloat(999), 0.f) << "never set";
    EXPECT_EQ(animator.GetFloat("velocity"), 0.f);
    animator.SetFloat("velocity", 3.f);
    EXPECT_EQ(animator.GetFloat(Animator::StringToHash("velocity")), 3.f) << "by name and by hash alike";

    const auto pCopy = animator.Clone();
    auto* pAnimator = dynamic_cast<Animator*>(pCopy.get());
    ASSERT_NE(pAnimator, nullptr);
    for (int i = 0; i < kNames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pAnimator->GetFloat(1000 + i), 0.5f + static_cast<float>(10 * i));
    }
    EXPECT_EQ(pAnimator->GetFloat("velocity"), 3.f);
    pAnimator->SetFloat(1000, -1.f);
    EXPECT_EQ(animator.GetFloat(1000), 0.5f) << "the copy's floats are its own";
}

}  // namespace
