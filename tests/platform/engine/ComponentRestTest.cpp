// A component made on Component itself (which ComponentT cannot tell about) whose type lacks one
// of Update and LateUpdate leaves that phase's walk after its first call: its own calls of the
// other phase, its Start and its life cycle must go on as before, frame for frame, also after it
// was disabled, hidden, moved or copied.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"

namespace {

using namespace Platform;
using Journal = std::vector<std::string>;

Journal g_journal;

struct OnlyLate : Component {  // no Update of its own
    std::shared_ptr<Component> Clone() const override { return std::make_shared<OnlyLate>(*this); }
    void Start() override { g_journal.push_back("start"); }
    void LateUpdate() override { g_journal.push_back("late"); }
};
struct OnlyUpdate : Component {  // no LateUpdate of its own
    std::shared_ptr<Component> Clone() const override { return std::make_shared<OnlyUpdate>(*this); }
    void Update() override { g_journal.push_back("update"); }
};

class ComponentRest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameDriver::ResetForTest();
        g_journal.clear();
    }
    void TearDown() override { FrameDriver::ResetForTest(); }
};

TEST_F(ComponentRest, ThePhaseItHasGoesOnFrameForFrame) {
    struct Case {
        const char* szName;
        std::function<void(SceneObject&, Component&)> fnOff, fnOn;
    };
    const Case kCases[] = {
        {"disabled", [](SceneObject&, Component& c) { c.SetEnabled(false); }, [](SceneObject&, Component& c) { c.SetEnabled(true); }},
        {"hidden", [](SceneObject& o, Component&) { o.SetActive(false); }, [](SceneObject& o, Component&) { o.SetActive(true); }},
        {"moved", [](SceneObject& o, Component&) { o.transform()->SetParent(SceneObject::Create("parent")->transform(), true); },
         [](SceneObject&, Component&) {}},
    };
    for (const Case& c : kCases) {
        for (const bool bLate : {true, false}) {
            SCOPED_TRACE(std::string(c.szName) + (bLate ? ", LateUpdate only" : ", Update only"));
            SetUp();
            SceneObject* pObject = SceneObject::Create("object");
            Component* pComp = bLate ? static_cast<Component*>(pObject->AddComponent<OnlyLate>()) : pObject->AddComponent<OnlyUpdate>();
            const std::string strCall = bLate ? "late" : "update";
            const Journal kStarted = bLate ? Journal{"start"} : Journal{};
            for (int i = 0; i < 3; ++i) FrameDriver::Frame(0.1f);
            Journal expected = kStarted;
            for (int i = 0; i < 3; ++i) expected.push_back(strCall);
            EXPECT_EQ(g_journal, expected);
            c.fnOff(*pObject, *pComp);
            FrameDriver::Frame(0.1f);
            c.fnOn(*pObject, *pComp);
            const bool bStaysOn = std::string(c.szName) == "moved";
            if (bStaysOn) expected.push_back(strCall);
            EXPECT_EQ(g_journal, expected) << "no call while it is off";
            for (int i = 0; i < 2; ++i) FrameDriver::Frame(0.1f);
            for (int i = 0; i < 2; ++i) expected.push_back(strCall);
            EXPECT_EQ(g_journal, expected);

            // A copy starts on its own: its Start once, then its phase's call every frame.
            g_journal.clear();
            SceneObject::Instantiate(*pObject);
            FrameDriver::Frame(0.1f);
            expected = kStarted;
            expected.push_back(strCall);  // the original's
            expected.push_back(strCall);  // the copy's
            EXPECT_EQ(g_journal, expected);
            TearDown();
        }
    }
}

}  // namespace
