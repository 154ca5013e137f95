/*
 * Checks how model records in JSON become running components, and that models built from one
 * record share no state. The fixture registers the factories, a test parses a record into a
 * prefab, instantiates its root and steps frames by hand with fixed time steps. Probe and
 * EnterCounter are the observers: animation events and curve values land in the first, state
 * entries are counted by the second. Registration has to come before parsing, since that is when
 * type names are looked up. Most tests create a second model from the same record to show that
 * writing to one leaves the other alone.
 */
#include "platform/engine/EngineComponents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Animation.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Asset.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "support/LogCapture.h"

namespace {

using namespace Platform;

// What the engine hands a model's own components: the animation events it fires and the fields
// its clips write. Registered under its own type so that records can name it.
class Probe : public ComponentT<Probe> {
public:
    std::vector<std::pair<std::string, int>> lstEvents;
    // The curves in these tests write values from 0 to 1, so -1 still standing means that no curve
    // reached the field.
    float fValue = -1;
    // Hands out a pointer into this very instance, so each model's clip writes its own Probe. Null
    // for an unknown name is the answer the clip's curve for "nothing" runs into.
    float* AnimatedFloat(std::string_view strField) override { return strField == "value" ? &fValue : nullptr; }
    void ReceiveAnimationEvent(const AnimationEvent& e) override { lstEvents.emplace_back(e.functionName, e.intParameter); }
    const char* TypeName() const override { return "Probe"; }
};

// A state behaviour that counts its entries; each animator has its own copy.
class EnterCounter : public StateMachineBehaviour {
public:
    int nEntered = 0;
    // Copies the count along with the rest, so a clone of a behaviour that had already been
    // entered would not start at zero.
    std::shared_ptr<StateMachineBehaviour> Clone() const override { return std::make_shared<EnterCounter>(*this); }
    const char* TypeName() const override { return "EnterCounter"; }
    void OnStateEnter(Animator*) override { ++nEntered; }
};

class EngineComponents : public ::testing::Test {
protected:
    // Both test types need their factories before a test calls Prefab: without one, a component
    // stays a plain record and a state behaviour is left out. The factories ignore the string they
    // are given, so every Probe and EnterCounter starts from its defaults.
    void SetUp() override {
        FrameDriver::ResetForTest();
        RegisterEngineComponents();
        ComponentRegistry::Register("Probe", [](const std::string&) { return std::make_shared<Probe>(); });
        ComponentRegistry::RegisterStateBehaviour("EnterCounter", [](const std::string&) { return std::make_shared<EnterCounter>(); });
    }
    void TearDown() override { FrameDriver::ResetForTest(); }
    // Uses EXPECT because a gtest ASSERT cannot return from a function with a result. A failed
    // parse therefore comes back as null, and each caller has to assert on it before using root().
    std::shared_ptr<PrefabAsset> Prefab(const std::string& strJson) {
        std::string strError;
        auto p = PrefabAsset::FromJson("model", strJson, strError);
        EXPECT_NE(p, nullptr) << strError;
        return p;
    }
    // Valid only for a state whose first behaviour is an EnterCounter, as the cast is unchecked. A
    // state without behaviours, such as Stun, would make at(0) throw.
    static EnterCounter* Counter(Animator* pAnimator, size_t nState) {
        return static_cast<EnterCounter*>(pAnimator->States()[nState].lstBehaviours.at(0).get());
    }
};

TEST_F(EngineComponents, RendererRecordsDrawWithTheMaterialsTheyName) {
    TestSupport::LogCapture log;
    auto pPrefab = Prefab(R"({"components": [{"type": "Renderer", "materials": [
        {"name": "body", "renderQueue": 3000, "colors": {"_TintColor": [0.1, 0.2, 0.3, 0.4]}, "floats": {"_ZWrite": 0},
         "keywords": ["WAVE"]},
        {"name": "broken", "colors": {"_Color": [1, 1]}},
        {"name": "second", "colors": {"_Color": [1, 1, 1, 0.5]}}]}]})");
    ASSERT_NE(pPrefab, nullptr);
    EXPECT_TRUE(log.Contains("asset model component material broken field colors._Color", 2))
        << "a colour of two numbers is refused, with a warning naming it";
    SceneObject* pA = SceneObject::Instantiate(*pPrefab->root());
    // Both models exist before the tint of the first is changed, so a material shared between them
    // would show up in the last check.
    SceneObject* pB = SceneObject::Instantiate(*pPrefab->root());
    Renderer* pRenA = pA->GetComponent<Renderer>();
    ASSERT_NE(pRenA, nullptr);
    ASSERT_EQ(pRenA->MaterialCount(), 3u) << "every material, in order; the broken one without its unfit colour";
    EXPECT_FALSE(pRenA->materialAt(1)->HasProperty("_Color"));
    // The single-material getter is expected to give the first of the list: queue 3000 belongs to
    // "body".
    Material* pMat = pRenA->material();
    ASSERT_NE(pMat, nullptr);
    EXPECT_EQ(pMat->renderQueue(), 3000);
    EXPECT_TRUE(pMat->HasProperty("_TintColor"));
    EXPECT_FALSE(pMat->HasProperty("_Color")) << "only what the record names";
    EXPECT_EQ(pMat->GetColor("_TintColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(pMat->HasProperty("_ZWrite"));
    EXPECT_TRUE(pMat->IsKeywordEnabled("WAVE"));
    EXPECT_EQ(pRenA->materialAt(2)->GetColor("_Color").a, 0.5f);
    // One model's tint never reaches another drawn from the same record.
    pMat->SetColor("_TintColor", Color(1, 0, 0, 1));
    EXPECT_EQ(pB->GetComponent<Renderer>()->material()->GetColor("_TintColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST_F(EngineComponents, AnimatorStatesAreEnteredByTheirTriggersOnTheFrame) {
    // Cast lists its events out of time order, 0.15 before 0, yet Begin must arrive first. Stun
    // has no length, only an exit trigger.
    auto pPrefab = Prefab(R"({"components": [{"type": "Probe"}, {"type": "Animator", "states": [
        {"name": "Idle", "behaviours": [{"type": "EnterCounter"}]},
        {"name": "Cast", "trigger": "Cast", "length": 0.25, "behaviours": [{"type": "EnterCounter"}, {"type": "NobodysBehaviour"}],
         "events": [{"time": 0.15, "function": "Shake", "int": 7}, {"time": 0, "function": "Begin", "int": 1}]},
        {"name": "Stun", "trigger": "Stun", "exit": "stopStun"}]}]})");
    ASSERT_NE(pPrefab, nullptr);
    SceneObject* pObject = SceneObject::Instantiate(*pPrefab->root());
    auto* pAnimator = pObject->GetComponent<Animator>();
    auto* pProbe = pObject->GetComponent<Probe>();
    ASSERT_NE(pAnimator, nullptr);
    ASSERT_EQ(pAnimator->States().size(), 3u);
    ASSERT_EQ(pAnimator->States()[1].lstBehaviours.size(), 1u) << "a behaviour nobody registered is left out";
    using Events = std::vector<std::pair<std::string, int>>;

    FrameDriver::Frame(0.1f);
    ASSERT_NE(pAnimator->CurrentState(), nullptr);
    EXPECT_EQ(pAnimator->CurrentState()->strName, "Idle");
    EXPECT_EQ(Counter(pAnimator, 0)->nEntered, 1) << "the default state is entered on the first evaluation";

    pAnimator->SetTrigger("Cast");
    pAnimator->SetTrigger("NoTransition");
    // The results expected below put Cast at 0.1, 0.2 and 0.3 s after this frame and the next two:
    // Begin at 0 is due in the first, Shake at 0.15 in the second, and the length of 0.25 is
    // passed in the third.
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(pAnimator->CurrentState()->strName, "Cast");
    EXPECT_EQ(Counter(pAnimator, 1)->nEntered, 1);
    EXPECT_FALSE(pAnimator->IsTriggerPending("Cast")) << "its transition consumed it";
    EXPECT_TRUE(pAnimator->IsTriggerPending("NoTransition")) << "a trigger no transition uses stays set, as on the engine";
    EXPECT_EQ(pProbe->lstEvents, (Events{{"Begin", 1}})) << "the event at 0 fires on entry; the one at 0.15 not yet";
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(pProbe->lstEvents, (Events{{"Begin", 1}, {"Shake", 7}}));
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(pProbe->lstEvents.size(), 2u) << "each event fires once per entry";
    EXPECT_EQ(pAnimator->CurrentState()->strName, "Idle") << "back to the default at the state's length";
    // One entry at the start and one on the return from Cast: going back to the default counts as
    // a full entry.
    EXPECT_EQ(Counter(pAnimator, 0)->nEntered, 2);

    // A looping state stays until its stop trigger.
    pAnimator->SetTrigger("Stun");
    // Half a second, twice the length of Cast, so a state that ended by time would have been left
    // by now.
    for (int i = 0; i < 5; ++i) FrameDriver::Frame(0.1f);
    EXPECT_EQ(pAnimator->CurrentState()->strName, "Stun");
    pAnimator->SetTrigger("stopStun");
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(pAnimator->CurrentState()->strName, "Idle");

    // A second model from the same record has behaviours of its own.
    SceneObject* pOther = SceneObject::Instantiate(*pPrefab->root());
    auto* pOtherAnimator = pOther->GetComponent<Animator>();
    // Set before this animator has had any frame, so the single frame that follows must both start
    // it and take the transition.
    pOtherAnimator->SetTrigger("Cast");
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(Counter(pOtherAnimator, 1)->nEntered, 1);
    EXPECT_EQ(Counter(pAnimator, 1)->nEntered, 1) << "the first model's cast state was not entered again";
}

TEST_F(EngineComponents, AnimatorWithoutControllerKeepsItsTriggersUntilUpdate) {
    auto pPrefab = Prefab(R"({"components": [{"type": "Animator"}]})");
    ASSERT_NE(pPrefab, nullptr);
    auto* pAnimator = SceneObject::Instantiate(*pPrefab->root())->GetComponent<Animator>();
    ASSERT_NE(pAnimator, nullptr);
    // With no states there is nothing to evaluate, so the animator asks for no frame calls, and
    // the frames below cannot use up the trigger.
    EXPECT_FALSE(pAnimator->HasFrameCalls());
    pAnimator->SetTrigger("hit");
    for (int i = 0; i < 3; ++i) FrameDriver::Frame(0.1f);
    EXPECT_TRUE(pAnimator->IsTriggerPending("hit"));
    // Code that reads CurrentState has to allow for null when an animator has no states.
    EXPECT_EQ(pAnimator->CurrentState(), nullptr);
}

TEST_F(EngineComponents, AnimationClipCurvesWriteTheFieldsTheyBind) {
    // The keys run from 0 at 0 s to 1 at 1 s, so the value equals the clip's time and can be read
    // as a clock. The other two curves name a field Probe does not know and a component the model
    // lacks; neither may disturb the first.
    auto pPrefab = Prefab(R"({"components": [{"type": "Probe"}, {"type": "Animation", "clips": [
        {"name": "fade", "length": 1.0, "loop": true, "curves": [
            {"component": "Probe", "field": "value", "keys": [[0, 0], [1, 1]]},
            {"component": "Probe", "field": "nothing", "keys": [[0, 5]]},
            {"component": "Missing", "field": "value", "keys": [[0, 5]]}]}]}]})");
    ASSERT_NE(pPrefab, nullptr);
    SceneObject* pObject = SceneObject::Instantiate(*pPrefab->root());
    auto* pProbe = pObject->GetComponent<Probe>();
    auto* pAnimation = pObject->GetComponent<Animation>();
    ASSERT_NE(pAnimation, nullptr);
    EXPECT_TRUE(pAnimation->playAutomatically) << "the engine's default";
    FrameDriver::Frame(0.25f);
    EXPECT_NEAR(pProbe->fValue, 0.25f, 1e-5f);
    FrameDriver::Frame(0.5f);
    EXPECT_NEAR(pProbe->fValue, 0.75f, 1e-5f);
    // The clip's time comes to 0.25 + 0.5 + 0.5 = 1.25 s, which wraps at the length of 1 to 0.25.
    FrameDriver::Frame(0.5f);
    EXPECT_NEAR(pProbe->fValue, 0.25f, 1e-5f) << "a looping clip starts again at its length";
    // A pooled effect shown again plays from the start.
    pObject->SetActive(false);
    // No frame runs while the object is hidden, so switching it off and on must itself rewind the
    // clip. Had it merely gone on, the next value would be 0.35 instead of 0.1.
    pObject->SetActive(true);
    FrameDriver::Frame(0.1f);
    EXPECT_NEAR(pProbe->fValue, 0.1f, 1e-5f);
    // Another model from the record animates its own field, not the first one's.
    SceneObject* pOther = SceneObject::Instantiate(*pPrefab->root());
    FrameDriver::Frame(0.3f);
    EXPECT_NEAR(pOther->GetComponent<Probe>()->fValue, 0.3f, 1e-5f);
    // The first model carries on from 0.1 by the same 0.3 s step while the new one starts at 0.
    EXPECT_NEAR(pProbe->fValue, 0.4f, 1e-5f);
}

TEST_F(EngineComponents, ATypeWithoutFactoryStaysARecordWithOneWarning) {
    TestSupport::LogCapture log;
    const std::string strModel = R"({"components": [{"type": "NoSuchComponentType", "speed": 2}]})";
    auto pFirst = Prefab(strModel);
    auto pSecond = Prefab(strModel);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    // Looks at the second model on purpose: keeping the warning to one must not cost later models
    // their record.
    auto* pRecord = pSecond->root()->GetComponent<ComponentRecord>();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->recordType(), "NoSuchComponentType");
    // The input has a space after the colon and the searched text has none, so the stored JSON is
    // expected in compact form.
    EXPECT_NE(pRecord->recordJson().find("\"speed\":2"), std::string::npos);
    size_t nWarnings = 0;
    // Counts lines, not occurrences, so a warning that names the type twice still counts once.
    for (const auto& line : log.Lines())
        if (line.strText.find("NoSuchComponentType") != std::string::npos) ++nWarnings;
    EXPECT_EQ(nWarnings, 1u) << "once per type, not per model";
}

}  // namespace
