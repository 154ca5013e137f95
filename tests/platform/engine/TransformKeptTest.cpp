/*
 * World positions and rotations read from a transform are held to be bit-identical to values
 * composed afresh from the local ones, whatever changed in between. Each test follows the same
 * order: build a hierarchy, read world values so that something may be kept, change an object,
 * then read again and compare. The read before the change matters, because without it no outdated
 * value could exist to be found. Expected values come from small recursive helpers that use only
 * parents and local values, while a shared chain of objects supplies the hierarchy and clears the
 * scene after each case.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

using namespace Platform;

namespace {

// The world values composed up the parents, without anything kept: TransformPoint keeps
// nothing, and the rotation is the product from the root down.
Vector3 ComposedPosition(const Transform& t) {
    // A root has no parent to map through, so its local position already is its world position.
    return t.parent() ? t.parent()->TransformPoint(t.localPosition()) : t.localPosition();
}
// The recursion ends at the root, and the parent's product stands on the left because quaternion
// products do not commute. For the leaf it gives (root * mid) * leaf; grouping the factors
// differently could round differently and fail the comparison of bits.
Quaternion ComposedRotation(const Transform& t) {
    return t.parent() ? ComposedRotation(*t.parent()) * t.localRotation() : t.localRotation();
}

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 differ here although they are
// equal as floats.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Bit for bit: a kept value must be the one composing gives, not one close to it.
void ExpectComposed(const Transform& t) {
    // Names the object in every failure below, since one test calls this for several levels of a
    // hierarchy.
    SCOPED_TRACE(t.name());
    const Vector3 p = t.position(), wantP = ComposedPosition(t);
    EXPECT_EQ(Bits(p.x), Bits(wantP.x));
    EXPECT_EQ(Bits(p.y), Bits(wantP.y));
    EXPECT_EQ(Bits(p.z), Bits(wantP.z));
    // The sign counts too: q and -q describe the same turn, but would fail here.
    const Quaternion q = t.rotation(), wantQ = ComposedRotation(t);
    EXPECT_EQ(Bits(q.x), Bits(wantQ.x));
    EXPECT_EQ(Bits(q.y), Bits(wantQ.y));
    EXPECT_EQ(Bits(q.z), Bits(wantQ.z));
    EXPECT_EQ(Bits(q.w), Bits(wantQ.w));
}

class TransformKeptTest : public ::testing::Test {
protected:
    // Reset on both sides of a test, so that driver state neither comes in from an earlier test
    // nor goes on to a later one.
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }
};

// A moved, turned and scaled chain root -> mid -> leaf, with a second root to move to.
struct Chain {
    // These pointers are plain handles that end with the chain: its destructor destroys the
    // objects, so none may be used after that.
    SceneObject* pRoot;
    SceneObject* pMid;
    SceneObject* pLeaf;
    SceneObject* pOther;
    Chain() {
        pRoot = SceneObject::Create("root");
        pRoot->transform()->SetLocalPosition({1.25f, 0.5f, -3.f});
        pRoot->transform()->SetLocalRotation(Quaternion::Euler(0, 37, 0));
        pMid = SceneObject::Create("mid", pRoot->transform());
        pMid->transform()->SetLocalPosition({0.3f, 1.7f, 0.9f});
        pMid->transform()->SetLocalRotation(Quaternion::Euler(12, 80, 5));
        // The scale of mid reaches the leaf's position but not its rotation: the leaf's local z of
        // 2.3 becomes 3.45 along mid's own axis.
        pMid->transform()->SetLocalScale({1.5f, 1.5f, 1.5f});
        pLeaf = SceneObject::Create("leaf", pMid->transform());
        pLeaf->transform()->SetLocalPosition({0.1f, 0.2f, 2.3f});
        pLeaf->transform()->SetLocalRotation(Quaternion::Euler(0, 15, 0));
        pOther = SceneObject::Create("other");
        pOther->transform()->SetLocalPosition({-7.f, 0, 4.5f});
        pOther->transform()->SetLocalRotation(Quaternion::Euler(0, 200, 0));
    }
    // A change may have made any of them a root, or put one under another: all go at once.
    ~Chain() { SceneObject::DestroyAll(); }
    // The results are dropped on purpose: the calls are made so that each level has had both world
    // values asked for before a change. Within the chain, parents are read before children.
    void ReadAll() const {
        for (const SceneObject* p : {pRoot, pMid, pLeaf, pOther}) {
            p->transform()->position();
            p->transform()->rotation();
        }
    }
};

}  // namespace

TEST_F(TransformKeptTest, ParentMovedAfterTheChildWasReadGivesTheNewPosition) {
    SceneObject* pParent = SceneObject::Create("P");
    SceneObject* pChild = SceneObject::Create("C", pParent->transform());
    pChild->transform()->SetLocalPosition({0, 0, 1});
    EXPECT_EQ(pChild->transform()->position(), Vector3(0, 0, 1));
    pParent->transform()->SetLocalPosition({10, 0, 0});
    // The parent has no turn yet, so its offset is simply added: (10, 0, 0) + (0, 0, 1).
    EXPECT_EQ(pChild->transform()->position(), Vector3(10, 0, 1));
    pParent->transform()->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    // A turn of 90 degrees about y carries z onto x, so the child's (0, 0, 1) becomes (1, 0, 0)
    // and lands at 11. Vector3's == is approximate, which absorbs the rounding of the turn.
    EXPECT_EQ(pChild->transform()->position(), Vector3(11, 0, 0));
    EXPECT_TRUE(pChild->transform()->rotation() == Quaternion::Euler(0, 90, 0));
    pParent->transform()->SetLocalScale({3, 3, 3});
    // The scale applies before the turn and the offset: (0, 0, 1) grows to (0, 0, 3), turns to (3,
    // 0, 0) and ends at 13.
    EXPECT_EQ(pChild->transform()->position(), Vector3(13, 0, 0));
    SceneObject::DestroyImmediate(pParent);
}

// Every kind of change, made after all world values were read, at each level of the chain: what
// is read afterwards at every level is what composing gives.
TEST_F(TransformKeptTest, EveryChangeReachesWhatWasKeptBelowIt) {
    struct Case {
        const char* szName;
        std::function<void(Chain&)> fnChange;
    };
    // A change at the root must reach three levels, one at mid two, and one at the leaf only
    // itself. The cases that set a parent change which ancestors count at all. Deactivating an
    // object or reordering siblings sets no local value, yet the world values must still match
    // afterwards.
    const Case kCases[] = {
        {"root local position", [](Chain& c) { c.pRoot->transform()->SetLocalPosition({4, 1, 2}); }},
        {"root world position", [](Chain& c) { c.pRoot->transform()->SetPosition({-2, 0, 8}); }},
        {"root translated", [](Chain& c) { c.pRoot->transform()->Translate({0.5f, 0, 0.25f}); }},
        {"root local rotation", [](Chain& c) { c.pRoot->transform()->SetLocalRotation(Quaternion::Euler(0, 121, 0)); }},
        {"root local euler angles", [](Chain& c) { c.pRoot->transform()->SetLocalEulerAngles({0, 300, 10}); }},
        {"root rotated", [](Chain& c) { c.pRoot->transform()->Rotate({0, 45, 0}); }},
        {"root looks at", [](Chain& c) { c.pRoot->transform()->LookAt({9, 0, 9}); }},
        {"root scale", [](Chain& c) { c.pRoot->transform()->SetLocalScale({2, 0.5f, 2}); }},
        {"mid local position", [](Chain& c) { c.pMid->transform()->SetLocalPosition({0, 0, 0}); }},
        {"mid world rotation", [](Chain& c) { c.pMid->transform()->SetRotation(Quaternion::Euler(0, 10, 0)); }},
        {"mid world euler angles", [](Chain& c) { c.pMid->transform()->SetEulerAngles({30, 60, 90}); }},
        {"mid scale", [](Chain& c) { c.pMid->transform()->SetLocalScale({0.25f, 1, 4}); }},
        {"leaf local position", [](Chain& c) { c.pLeaf->transform()->SetLocalPosition({1, 1, 1}); }},
        {"leaf world position", [](Chain& c) { c.pLeaf->transform()->SetPosition({3, 3, 3}); }},
        {"leaf world rotation", [](Chain& c) { c.pLeaf->transform()->SetRotation(Quaternion::Euler(0, 270, 0)); }},
        {"mid to the other root, world kept", [](Chain& c) { EXPECT_TRUE(c.pMid->transform()->SetParent(c.pOther->transform(), true)); }},
        {"mid to the other root, local kept", [](Chain& c) { EXPECT_TRUE(c.pMid->transform()->SetParent(c.pOther->transform(), false)); }},
        {"mid made a root, world kept", [](Chain& c) { EXPECT_TRUE(c.pMid->transform()->SetParent(nullptr, true)); }},
        {"mid made a root, local kept", [](Chain& c) { EXPECT_TRUE(c.pMid->transform()->SetParent(nullptr, false)); }},
        {"leaf to the root, local kept", [](Chain& c) { EXPECT_TRUE(c.pLeaf->transform()->SetParent(c.pRoot->transform(), false)); }},
        {"other root under the leaf", [](Chain& c) { EXPECT_TRUE(c.pOther->transform()->SetParent(c.pLeaf->transform(), false)); }},
        {"root deactivated", [](Chain& c) { c.pRoot->SetActive(false); }},
        {"mid deactivated and activated", [](Chain& c) {
             c.pMid->SetActive(false);
             c.pMid->SetActive(true);
         }},
        {"mid moved while inactive", [](Chain& c) {
             // The leaf's world values were read while mid was active, so a move made while it is
             // inactive must still reach them.
             c.pMid->SetActive(false);
             c.pMid->transform()->SetLocalPosition({5, 5, 5});
         }},
        {"mid's sibling index", [](Chain& c) {
             // The new sibling comes after mid, so moving mid to the last place really changes the
             // order.
             SceneObject::Create("sibling", c.pRoot->transform());
             c.pMid->transform()->SetAsLastSibling();
         }},
        {"a sibling of the leaf destroyed", [](Chain& c) {
             SceneObject* pSibling = SceneObject::Create("sibling", c.pMid->transform());
             // Gives the sibling a world value of its own before it is destroyed. The move of mid
             // that follows must then reach the leaf although another child of mid has gone.
             pSibling->transform()->position();
             SceneObject::DestroyImmediate(pSibling);
             c.pMid->transform()->SetLocalPosition({2, 0, 0});
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // A fresh chain for each case, because the cases reparent and deactivate objects and would
        // otherwise build on one another.
        Chain chain;
        chain.ReadAll();
        c.fnChange(chain);
        // Leaf first, so the deepest level is checked before this loop has asked its parents for
        // anything.
        for (const SceneObject* p : {chain.pLeaf, chain.pMid, chain.pRoot, chain.pOther}) ExpectComposed(*p->transform());
        // And once more after a second change above what was just read again.
        chain.pRoot->transform()->SetLocalPosition({0.75f, 0, 0.5f});
        // Both roots are changed because mid and the leaf may hang under either by now: after a
        // move to the other root, this turn is the one that must reach them.
        chain.pOther->transform()->SetLocalRotation(Quaternion::Euler(0, 5, 0));
        for (const SceneObject* p : {chain.pLeaf, chain.pMid, chain.pRoot, chain.pOther}) ExpectComposed(*p->transform());
    }
}

// Reading bottom up, top down, or only the leaf keeps the same values: what a level keeps does
// not depend on which level was asked first.
TEST_F(TransformKeptTest, TheOrderOfReadsDoesNotChangeWhatIsKept) {
    // bLeafOnly is tested first in the loop; with both flags false the reads go from the leaf up.
    struct Case {
        const char* szName;
        bool bTopFirst;
        bool bLeafOnly;
    };
    const Case kCases[] = {{"top first", true, false}, {"leaf first", false, false}, {"leaf only", false, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Chain chain;
        for (int nRound = 0; nRound < 3; ++nRound) {
            // The same chain serves all three rounds, so later rounds meet values kept in earlier
            // ones. The turns are 37, 48 and 59 degrees; the first equals what the chain was built
            // with, so round 0 sets an unchanged rotation.
            chain.pRoot->transform()->SetLocalRotation(Quaternion::Euler(0, 37.f + 11.f * nRound, 0));
            chain.pMid->transform()->SetLocalPosition({0.3f * nRound, 1.7f, 0.9f});
            if (c.bLeafOnly) {
                chain.pLeaf->transform()->position();
            } else if (c.bTopFirst) {
                chain.ReadAll();
            } else {
                // Only rotations are asked for here, so the positions are first read by the check
                // below, after their rotations.
                for (const SceneObject* p : {chain.pLeaf, chain.pMid, chain.pRoot}) p->transform()->rotation();
            }
            for (const SceneObject* p : {chain.pLeaf, chain.pMid, chain.pRoot}) ExpectComposed(*p->transform());
        }
    }
}

// A copy starts from its template's values, not from what the template kept, and the template
// keeps its own after the copy moves.
TEST_F(TransformKeptTest, CopiesAndTemplatesKeepTheirOwnValues) {
    auto pTemplate = SceneObject::CreateTemplate("tpl");
    pTemplate->transform()->SetLocalPosition({1, 2, 3});
    SceneObject* pPart = SceneObject::Create("part", pTemplate->transform());
    pPart->transform()->SetLocalPosition({0, 1, 0});
    // Read before copying, so that the template's part may already keep a world value. A copy that
    // took it over would answer (1, 3, 3) instead of following its new parent.
    const Vector3 templatePart = pPart->transform()->position();
    EXPECT_EQ(templatePart, Vector3(1, 3, 3));

    SceneObject* pHolder = SceneObject::Create("holder");
    pHolder->transform()->SetLocalPosition({10, 0, 0});
    SceneObject* pCopy = SceneObject::Instantiate(*pTemplate, pHolder->transform());
    ASSERT_NE(pCopy, nullptr);
    // The copy has its own part, found by name; pPart still points into the template.
    Transform* pCopyPart = pCopy->transform()->Find("part");
    ASSERT_NE(pCopyPart, nullptr);
    // The copy's root keeps the template's local (1, 2, 3) under the holder: 10 + 1 + 0, 0 + 2 + 1
    // and 0 + 3 + 0.
    EXPECT_EQ(pCopyPart->position(), Vector3(11, 3, 3));
    pHolder->transform()->SetLocalPosition({20, 0, 0});
    EXPECT_EQ(pCopyPart->position(), Vector3(21, 3, 3));
    EXPECT_EQ(pPart->transform()->position(), templatePart);
    ExpectComposed(*pCopyPart);
    SceneObject::DestroyImmediate(pHolder);
}
