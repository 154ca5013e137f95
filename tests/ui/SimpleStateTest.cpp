/*
 * Drives SimpleState and UIBinder through small scenarios and checks the order of what they call.
 * For the state machine, the hooks of hand-made states and the machine's own change callback write
 * into one shared log, which is compared as a whole, so a missing, extra or misplaced call fails
 * the test. States are added first, then fired by id, and time passes only through Update. The
 * binder tests build toolkit objects in memory, bind named methods to them, and then click a
 * button or fill a list to see which method runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/uikit/GList.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/UIPanel.h"
#include "support/LogCapture.h"
#include "ui/SimpleState.h"
#include "ui/UIBinder.h"

namespace {

using Morvane::UI::SimpleState;
using Morvane::UI::StateInfo;

// pLog must be set before the first transition, since OnStateChange uses it without a null check.
class RecordingMachine : public SimpleState {
public:
    std::vector<std::string>* pLog = nullptr;
protected:
    void OnStateChange(int id) override { pLog->push_back("change " + std::to_string(id)); }
};

// The hooks hold the log by reference, so it must outlive the state; the tests declare it ahead of
// the machine. The id's text is copied into each hook, because n ends with this function.
std::shared_ptr<StateInfo> MakeState(int id, int group, float length, std::vector<std::string>& log) {
    auto s = std::make_shared<StateInfo>();
    s->id = id;
    s->group = group;
    s->length = length;
    const std::string n = std::to_string(id);
    s->onEnter = [&log, n] { log.push_back("enter " + n); };
    s->onExit = [&log, n] { log.push_back("exit " + n); };
    s->onUpdate = [&log, n](float) { log.push_back("update " + n); };
    s->onComplete = [&log, n] { log.push_back("complete " + n); };
    return s;
}

TEST(SimpleState, TimedStateUpdatesThenCompletesAndMovesOn) {
    std::vector<std::string> log;
    RecordingMachine m;
    m.pLog = &log;
    auto a = MakeState(1, 0, 1.0f, log);
    a->exitWhenComplete = true;
    auto b = MakeState(2, 0, -1, log);
    m.AddState(a);
    m.AddState(b);
    // State 1 has exitWhenComplete set, and this names where the machine goes once that state
    // completes.
    m.nextState = b;
    ASSERT_TRUE(m.FireState(1));
    log.clear();
    // Three steps of 0.4 add up to 1.2, past the length of 1.0, yet the state is still running.
    // The fourth step completes it and logs no further "update 1": the length is compared with the
    // time gathered by earlier steps.
    for (int i = 0; i < 3; ++i) m.Update(0.4f);
    EXPECT_EQ(log, (std::vector<std::string>{"update 1", "update 1", "update 1"}));
    EXPECT_FALSE(m.IsComplete());
    m.Update(0.4f);
    EXPECT_EQ(log, (std::vector<std::string>{"update 1", "update 1", "update 1", "complete 1", "exit 1", "enter 2", "change 2"}));
    EXPECT_TRUE(m.IsState(2));
    EXPECT_TRUE(m.LastIs(1));
}

TEST(SimpleState, GroupChangeOrderAndFirstTransition) {
    std::vector<std::string> log;
    RecordingMachine m;
    m.pLog = &log;
    m.AddState(MakeState(1, 10, -1, log));
    m.AddState(MakeState(2, 20, -1, log));
    // Both groups get hooks, so the log shows where group calls fall: after the old state's exit,
    // and after the new state's enter.
    for (int g : {10, 20}) {
        Morvane::UI::StateGroupInfo info;
        info.group = g;
        info.onEnter = [&log, g] { log.push_back("group enter " + std::to_string(g)); };
        info.onExit = [&log, g] { log.push_back("group exit " + std::to_string(g)); };
        m.AddGroup(g, info);
    }
    // This callback runs after the OnStateChange override, so "cb" follows "change" in both lists
    // below.
    m.onStateChange = [&log](const SimpleState::StatePtr&, const SimpleState::StatePtr& cur) { log.push_back("cb " + std::to_string(cur->id)); };
    ASSERT_TRUE(m.FireState(1));
    EXPECT_EQ(log, (std::vector<std::string>{"enter 1", "change 1", "cb 1"})) << "no group enter from no state";
    log.clear();
    ASSERT_TRUE(m.FireState(2));
    EXPECT_EQ(log, (std::vector<std::string>{"exit 1", "group exit 10", "enter 2", "group enter 20", "change 2", "cb 2"}));
}

TEST(SimpleState, RefiringWithoutRestartOnlyResetsAndUnknownIdsAreRefused) {
    std::vector<std::string> log;
    RecordingMachine m;
    m.pLog = &log;
    auto a = MakeState(1, 0, 5.0f, log);
    m.AddState(a);
    m.FireState(1);
    m.Update(0.5f);
    log.clear();
    // With restart off, firing the current state again succeeds without running a hook. The one
    // visible effect is the timer, which goes from 0.5 back to 0.
    m.payload.restart = false;
    ASSERT_TRUE(m.FireState(1));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->timer, 0.f);
    // An unknown id is refused before anything is left: state 1 is still current.
    EXPECT_FALSE(m.FireState(99));
    EXPECT_TRUE(m.IsState(1));
    TestSupport::LogCapture capture;
    m.AddState(MakeState(1, 0, 1, log));
    EXPECT_TRUE(capture.Contains("add state exist:1"));
}

TEST(SimpleState, GuardRefusesTransitions) {
    struct NoToTwo : Morvane::UI::IState {
        // The guard refuses by target alone. The first FireState(2) below still passes because
        // there is no current state to leave; the same call from state 1 is refused.
        bool CanTransition(const StateInfo*, const StateInfo* next) override { return next->id != 2; }
    } guard;
    std::vector<std::string> log;
    SimpleState m(&guard, 2);
    m.AddState(MakeState(1, 0, -1, log));
    m.AddState(MakeState(2, 0, -1, log));
    EXPECT_TRUE(m.FireState(2)) << "no current state: every transition is allowed";
    EXPECT_TRUE(m.FireState(1));
    EXPECT_FALSE(m.FireState(2));
    EXPECT_TRUE(m.IsState(1));
}

TEST(UIBinder, CallbackNamesAndButtonBinding) {
    EXPECT_EQ(Morvane::UI::UIBinder::BuildCallbackName("Bag", "Click"), "On_Bag_Click");
    auto panel = std::make_shared<Platform::UI::GComponent>();
    auto button = std::make_shared<Platform::UI::GButton>();
    button->SetName("Bag");
    panel->AddChild(button);
    Morvane::UI::UIBindTarget target;
    int nClicks = 0;
    target.AddMethod("On_Bag_Click", [&] { ++nClicks; });
    auto pBinder = std::make_shared<Morvane::UI::UIBinder>();
    Morvane::UI::UIBinder& binder = *pBinder;
    binder.SetTarget(panel);
    // The binder finds the child by its name, Bag, and joins it to the method called On_Bag_Click,
    // the form BuildCallbackName gives.
    binder.Binding(target, {"Bag", 12});
    button->InvokeClick();
    EXPECT_EQ(nClicks, 1);
    TestSupport::LogCapture log;
    binder.Binding(target, {"Missing", 12});
    EXPECT_TRUE(log.Contains("bind target not found:Missing"));
}

// Woken on an object that carries a panel, the binder binds that panel's children; a list gets
// its item provider and renderer by the naming convention and renders through them.
TEST(UIBinder, WakesOnThePanelAndBindsLists) {
    auto panel = std::make_shared<Platform::UI::GComponent>();
    auto list = std::make_shared<Platform::UI::GList>("Bag");
    auto button = std::make_shared<Platform::UI::GButton>();
    button->SetName("Close");
    panel->AddChild(list);
    panel->AddChild(button);
    Platform::SceneObject* pObject = Platform::SceneObject::Create("panelObject");
    // The panel has to be on the object before the binder is added, because the binder looks for
    // it as it wakes. No SetTarget call is made here.
    pObject->AddComponent<Platform::UI::UIPanel>()->SetUI(panel);
    Morvane::UI::UIBinder* pBinder = pObject->AddComponent<Morvane::UI::UIBinder>();
    ASSERT_EQ(pBinder->Target(), panel) << "the wake-up found the panel on its own object";

    Morvane::UI::UIBindTarget target;
    std::vector<std::string> lstRendered;
    // The provider answers differently for item 1 than for 0 and 2, and the list must still render
    // three items in index order.
    target.AddItemProvider("On_Bag_ItemProvider", [](int i) { return i == 1 ? std::string("ui://Missing/Row") : std::string(); });
    target.AddItemRenderer("On_Bag_ItemRenderer", [&](int i, const std::shared_ptr<Platform::UI::GObject>& pItem) {
        lstRendered.push_back(std::to_string(i) + ":" + pItem->name());
    });
    pBinder->Binding(target, {"Bag", 10});
    // Filling the list comes after Binding, as the provider and renderer have to be in place when
    // the items are made.
    list->SetNumItems(3);
    EXPECT_EQ(lstRendered, (std::vector<std::string>{"0:item0", "1:item1", "2:item2"}));
    EXPECT_EQ(list->numChildren(), 3);

    TestSupport::LogCapture log;
    pBinder->Binding(target, {"Close", 10});
    EXPECT_TRUE(log.Contains("bind target is no list:Close")) << "a button bound as a list is refused";
    // The binder is a component of this object, so pBinder must not be used after this line.
    Platform::SceneObject::DestroyImmediate(pObject);

    // Without a panel on its object the binder has nothing to bind.
    Platform::SceneObject* pBare = Platform::SceneObject::Create("bare");
    EXPECT_EQ(pBare->AddComponent<Morvane::UI::UIBinder>()->Target(), nullptr);
    Platform::SceneObject::DestroyImmediate(pBare);
}

}  // namespace
