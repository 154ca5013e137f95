// Component records of a model, read by the program's registration: a field that is there but
// unfit (out of its range, not finite, of the wrong kind) keeps its default with one warning
// naming the asset, the component and the field, and the rest of the model still loads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actors/FxBehaviours.h"
#include "app/GameInstance.h"
#include "platform/engine/Animation.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/UIImage.h"
#include "support/LogCapture.h"

namespace {

using Platform::SceneObject;

// The model "hero" of one record beside a sound child; nullptr when it did not load.
std::shared_ptr<Platform::PrefabAsset> Model(const std::string& strRecord, std::string& strError) {
    // Runs on each call, so a test may load several models; registering the same components again
    // has to stay harmless.
    Engine::GameInstance::RegisterComponents();
    // strRecord is pasted into the components array as it is, so it may hold several records
    // parted by commas. The child "Body" lets a caller see that loading went on past the record.
    return Platform::PrefabAsset::FromJson("hero", R"({"components": [)" + strRecord + R"(], "children": [{"name": "Body"}]})", strError);
}

// Counts lines, not matches: a warning naming strPart twice still adds one. Lines of other levels
// are left out, so callers also compare log.Count() to catch those.
size_t WarningsWith(const TestSupport::LogCapture& log, const std::string& strPart) {
    size_t n = 0;
    for (const auto& line : log.Lines()) n += line.level == Platform::ILogSink::Warning && line.strText.find(strPart) != std::string::npos;
    return n;
}

// Each row of the table loads one model with a single unfit field and must give exactly one
// warning, the field's default and an intact rest of the model. A new field check needs only a new
// row.
TEST(ComponentRecords, AnUnfitFieldKeepsItsDefaultWithOneLineAndTheModelLoads) {
    // szLine is searched for as part of the warning, so it must spell out the path to the field,
    // index included, as in states[0].length. fnDefault gets the root of the loaded model.
    struct Case {
        const char* szName;
        std::string strRecord;
        const char* szLine;  // what the one warning names
        std::function<bool(SceneObject&)> fnDefault;  // the field kept its default
    };
    // Gives nullptr when the component is missing, so the rows test the result before using it.
    // They capture this lambda by reference, which holds because they are called only inside this
    // test.
    auto Animator = [](SceneObject& o) { return o.GetComponent<Platform::Animator>(); };
    // The numbers are picked to pass the JSON parser and fail at the field: 1e300 fits a double
    // but not a float, whose limit is about 3.4e38, and 1e30 fits a float but not an int. Culling
    // 3 does fit an int and fails only as a mode. A missing state list is told the same way as an
    // empty one.
    const Case kCases[] = {
        {"animator culling far past an int", R"({"type": "Animator", "culling": 1e30, "states": [{"name": "Idle"}]})",
         "asset hero component Animator field culling",
         [&](SceneObject& o) { return Animator(o) && Animator(o)->cullingMode() == Platform::AnimatorCullingMode::CullUpdateTransforms; }},
        {"animator culling outside its modes", R"({"type": "Animator", "culling": 3, "states": [{"name": "Idle"}]})",
         "asset hero component Animator field culling",
         [&](SceneObject& o) { return Animator(o) && Animator(o)->cullingMode() == Platform::AnimatorCullingMode::CullUpdateTransforms; }},
        {"animator with an empty state list", R"({"type": "Animator", "states": []})", "asset hero component Animator field states",
         [&](SceneObject& o) { return Animator(o) && Animator(o)->States().empty(); }},
        {"animator without states", R"({"type": "Animator"})", "asset hero component Animator field states",
         [&](SceneObject& o) { return Animator(o) && Animator(o)->States().empty(); }},
        {"state length past a float", R"({"type": "Animator", "states": [{"name": "Hit", "length": 1e300}]})",
         "asset hero component Animator field states[0].length",
         [&](SceneObject& o) { return Animator(o) && Animator(o)->States().size() == 1 && Animator(o)->States()[0].fLength == 0.f; }},
        {"image colour past a float", R"({"type": "Image", "color": [1e300, 0, 0, 1]})", "asset hero component Image field color",
         [](SceneObject& o) { return o.GetComponent<Platform::UIImage>() && o.GetComponent<Platform::UIImage>()->color == Platform::Color::white; }},
        {"material colour past a float",
         R"({"type": "Renderer", "materials": [{"name": "body", "colors": {"_TintColor": [1e300, 0, 0, 1], "_Color": [1, 1, 1, 1]}}]})",
         "asset hero component material body field colors._TintColor",
         [](SceneObject& o) {
             // A material colour has no default to fall back on: the unfit entry is left out
             // altogether, while _Color beside it is still set. The warning names the material by
             // its name, not its index.
             auto* p = o.GetComponent<Platform::Renderer>();
             return p && p->sharedMaterial() && !p->sharedMaterial()->HasProperty("_TintColor") && p->sharedMaterial()->HasProperty("_Color");
         }},
        {"effect colour past a float", R"({"type": "UVAnimationAdvance", "matDefaultColor": [1, 1e300, 0, 1]})",
         "asset hero component UVAnimationAdvance field matDefaultColor",
         [](SceneObject& o) {
             // Compared with a freshly built component, so the row stays right if the default
             // colour changes.
             auto* p = o.GetComponent<Engine::UVAnimationAdvance>();
             return p && p->matDefaultColor == Engine::UVAnimationAdvance().matDefaultColor;
         }},
        {"effect colour of three numbers", R"({"type": "ColorAnimationController", "NowColorValue": [1, 1, 1]})",
         "asset hero component ColorAnimationController field NowColorValue",
         [](SceneObject& o) {
             // Three numbers are not completed with an alpha; the whole colour is refused and the
             // component's own default stays.
             auto* p = o.GetComponent<Engine::ColorAnimationController>();
             return p && p->NowColorValue == Engine::ColorAnimationController().NowColorValue;
         }},
        {"billboard kind far past an int", R"({"type": "Billboard", "billboardType": 1e30})", "asset hero component Billboard field billboardType",
         [](SceneObject& o) { return o.GetComponent<Engine::Billboard>() && o.GetComponent<Engine::Billboard>()->type == Engine::Billboard::BILLBOARD_VERTICAL; }},
        {"scroll speed as text", R"({"type": "UVAnimation", "xspeed": "fast"})", "asset hero component UVAnimation field xspeed",
         [](SceneObject& o) { return o.GetComponent<Engine::UVAnimation>() && o.GetComponent<Engine::UVAnimation>()->xspeed == 0.f; }},
        {"curve key past a float",
         R"({"type": "Animation", "clips": [{"name": "pulse", "curves": [{"component": "X", "field": "f", "keys": [[0, 1e300], [1, 2]]}]}]})",
         "asset hero component Animation field clips[0].curves[0].keys[0]",
         [](SceneObject& o) { return o.GetComponent<Platform::Animation>() != nullptr; }},
        {"state behaviour's effect id far past an int",
         R"({"type": "Animator", "states": [{"name": "Cast", "behaviours": [{"type": "AnimatorStateBehaviour", "SkillEffectID": 1e30}]}]})",
         "asset hero component AnimatorStateBehaviour field SkillEffectID",
         [&](SceneObject& o) {
             // The state and its behaviour must both survive, with only the id left at 0. Sizes
             // are checked before indexing, and the cast is needed because the list holds
             // behaviours by a base type.
             auto* p = Animator(o);
             if (!p || p->States().size() != 1 || p->States()[0].lstBehaviours.size() != 1) return false;
             auto* pB = dynamic_cast<Engine::AnimatorStateBehaviour*>(p->States()[0].lstBehaviours[0].get());
             return pB && pB->SkillEffectID == 0;
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // A new capture for each row, made before the model loads, keeps one row's warnings out of
        // the next row's counts.
        TestSupport::LogCapture log;
        std::string strError;
        auto pModel = Model(c.strRecord, strError);
        // A failed assert leaves the whole test, so the rows after it are not run; the checks
        // below need the model.
        ASSERT_NE(pModel, nullptr) << strError;
        EXPECT_EQ(WarningsWith(log, c.szLine), 1u) << (log.Lines().empty() ? std::string("no line") : log.Lines()[0].strText);
        EXPECT_EQ(log.Count(), 1u) << "one line per unfit field";
        EXPECT_TRUE(c.fnDefault(*pModel->root()));
        EXPECT_NE(pModel->root()->transform()->Find("Body"), nullptr) << "the rest of the model loads";
    }
}

// The counterpart of the table above: the values differ from the defaults seen there, such as
// culling 2 and billboard kind 1, so passing means they were read and not merely left alone.
TEST(ComponentRecords, SoundFieldsAreTakenWithoutALine) {
    TestSupport::LogCapture log;
    std::string strError;
    auto pModel = Model(R"({"type": "Animator", "culling": 2, "states": [{"name": "Idle", "length": 0.5}]},
                           {"type": "Image", "color": [0.5, 0.25, 1, 0.75]},
                           {"type": "Billboard", "billboardType": 1})", strError);
    ASSERT_NE(pModel, nullptr) << strError;
    // gtest builds the message only when the check fails, so Lines()[0] is not touched while the
    // log is empty.
    EXPECT_EQ(log.Count(), 0u) << log.Lines()[0].strText;
    auto* pAnimator = pModel->root()->GetComponent<Platform::Animator>();
    ASSERT_NE(pAnimator, nullptr);
    EXPECT_EQ(pAnimator->cullingMode(), Platform::AnimatorCullingMode::CullCompletely);
    ASSERT_EQ(pAnimator->States().size(), 1u);
    // 0.5, like the colour parts 0.25 and 0.75 below, is exact in binary, so plain equality works
    // after the conversion to float.
    EXPECT_EQ(pAnimator->States()[0].fLength, 0.5f);
    EXPECT_EQ(pModel->root()->GetComponent<Platform::UIImage>()->color, Platform::Color(0.5f, 0.25f, 1, 0.75f));
    EXPECT_EQ(pModel->root()->GetComponent<Engine::Billboard>()->type, Engine::Billboard::BILLBOARD_HORIZONTAL);
}

// A number past what a double holds, or NaN, stops the JSON itself: the error says so instead
// of calling the document something other than an object.
TEST(ComponentRecords, ANumberTheJsonCannotHoldIsToldAsANumberError) {
    // 1e999 is beyond a double's limit of about 1.8e308 and NaN is no JSON token, so parsing fails
    // before any field is looked at. That is why no model comes back here, unlike with 1e300.
    for (const char* szColour : {"1e999", "NaN"}) {
        SCOPED_TRACE(szColour);
        std::string strError;
        auto pModel = Model(std::string(R"({"type": "Image", "color": [)") + szColour + ", 0, 0, 1]}", strError);
        EXPECT_EQ(pModel, nullptr);
        EXPECT_EQ(strError.find("not a JSON object"), std::string::npos) << strError;
        EXPECT_NE(strError.find("prefab is not JSON"), std::string::npos) << strError;
    }
}

// Width and height are judged apart: an unfit side becomes 0 with one warning, the other keeps its
// value, and the texture is still made.
TEST(ComponentRecords, ATextureSideFarPastAnIntIsLeftAtZero) {
    // A null szLine marks a row that must load without any line.
    struct Case { const char* szName; const char* szJson; int nWidth, nHeight; const char* szLine; };
    const Case kCases[] = {
        {"width 1e30", R"({"width": 1e30, "height": 64})", 0, 64, "asset icon component Texture field width"},
        {"negative height", R"({"width": 32, "height": -5})", 32, 0, "asset icon component Texture field height"},
        {"sound", R"({"width": 32, "height": 64})", 32, 64, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::LogCapture log;
        std::string strError, strJson = c.szJson;
        auto pAsset = Platform::MakeAsset("icon", Platform::AssetType::Texture, std::vector<uint8_t>(strJson.begin(), strJson.end()), strError);
        // Casting a null pointer gives null again, so the assert below covers both a failed load
        // and an asset of another type.
        auto pTexture = std::dynamic_pointer_cast<Platform::Texture2D>(pAsset);
        ASSERT_NE(pTexture, nullptr) << strError;
        EXPECT_EQ(pTexture->width(), c.nWidth);
        EXPECT_EQ(pTexture->height(), c.nHeight);
        // The total is checked for the sound row too, where it must be 0; the text is searched
        // only when a warning is due.
        EXPECT_EQ(log.Count(), c.szLine ? 1u : 0u);
        if (c.szLine) {
            EXPECT_EQ(WarningsWith(log, c.szLine), 1u);
        }
    }
}

}  // namespace
