/*
 * Turns JSON records into engine components. Each factory reads one record's text through a
 * RecordReader and returns a new component, and RegisterEngineComponents hands the factories to
 * ComponentRegistry under the type names that records use. The renderer types share one template,
 * which gets its materials from a common helper. List entries of the wrong shape are skipped one
 * by one while their siblings are kept, so a partly bad record still gives a component.
 */
#include "platform/engine/EngineComponents.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/engine/Animation.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Debug.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/RecordReader.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Shader.h"
#include "platform/engine/UIImage.h"

namespace Platform {
namespace {

using Json = nlohmann::json;

// The record's materials, each read the way a material asset is; a malformed one is left out
// with a warning (the renderer then draws with those that are sound).
std::vector<std::shared_ptr<Material>> Materials(RecordReader& r, const char* szOwner) {
    std::vector<std::shared_ptr<Material>> lst;
    const Json* pList = r.List("materials");
    if (pList == nullptr) return lst;
    for (const Json& m : *pList) {
        if (!m.is_object()) continue;
        // A material without a string name takes the owner's type name, so the asset and any
        // warning still have one.
        const std::string strName = m.contains("name") && m["name"].is_string() ? m["name"].get<std::string>() : std::string(szOwner);
        // MakeAsset takes bytes, so the parsed object is written back to text first.
        const std::string strText = m.dump();
        std::string strError;
        auto pAsset = MakeAsset(strName, AssetType::Material, std::vector<uint8_t>(strText.begin(), strText.end()), strError);
        // One test covers both failures: the cast gives null for a null asset and for an asset
        // that is not a Material.
        if (auto pMat = std::dynamic_pointer_cast<Material>(pAsset)) {
            lst.push_back(std::move(pMat));
        } else {
            Debug::LogWarning(std::string(szOwner) + " material " + strName + " left out: " + strError);
        }
    }
    return lst;
}

template <class T>
std::shared_ptr<Component> MakeRenderer(const std::string& strJson) {
    // Made before the reader, because the component's own TypeName labels both the reader and the
    // materials.
    auto p = std::make_shared<T>();
    RecordReader r(strJson, p->TypeName());
    p->SetSharedMaterials(Materials(r, p->TypeName()));
    return p;
}

std::shared_ptr<Component> MakeAnimator(const std::string& strJson) {
    RecordReader r(strJson, "Animator");
    auto p = std::make_shared<Animator>();
    // The number is cast straight to the enum, hence the bounds 0 and 2 passed along with the
    // default 1.
    p->SetCullingMode(static_cast<AnimatorCullingMode>(r.Int("culling", 1, 0, 2)));
    const Json* pStates = r.List("states");
    // Without states no trigger is ever entered, so the state effects never play: worth a line.
    if (pStates == nullptr || pStates->empty()) {
        // Reported when the list is empty or the key is absent. A key that is present but gives no
        // list returns here without this message.
        if (pStates != nullptr || !r.Has("states")) r.Bad("states", "has no states; no trigger will play");
        return p;
    }
    std::vector<AnimatorState> lstStates;
    for (size_t i = 0; i < pStates->size(); ++i) {
        RecordReader s = r.Part((*pStates)[i], "states", i);
        if (!(*pStates)[i].is_object()) continue;
        AnimatorState state;
        state.strName = s.Text("name");
        state.strTrigger = s.Text("trigger");
        state.strExitTrigger = s.Text("exit");
        state.fLength = s.Float("length", 0, 0);
        if (const Json* pEvents = s.List("events")) {
            for (size_t k = 0; k < pEvents->size(); ++k) {
                RecordReader e = s.Part((*pEvents)[k], "events", k);
                // An event without a function name has nothing to call, so it is dropped.
                if (!(*pEvents)[k].is_object() || e.Text("function").empty()) continue;
                AnimationEvent event;
                event.functionName = e.Text("function");
                event.time = e.Float("time", 0, 0);
                event.intParameter = e.Int("int", 0);
                event.floatParameter = e.Float("float", 0);
                event.stringParameter = e.Text("string");
                state.lstEvents.push_back(std::move(event));
            }
            // Events end up in time order whatever their order in the record. The sort is stable,
            // so events at the same time keep the record's order: times 0.5, 0.2, 0.5 become 0.2,
            // then the first 0.5, then the second.
            std::stable_sort(state.lstEvents.begin(), state.lstEvents.end(),
                             [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        }
        if (const Json* pBehaviours = s.List("behaviours")) {
            for (const Json& b : *pBehaviours) {
                if (!b.is_object() || !b.contains("type") || !b["type"].is_string()) continue;
                // The behaviour gets its whole object as text, the type key included. A null
                // result is left out, so the state's list holds no null pointers.
                if (auto pBehaviour = ComponentRegistry::MakeStateBehaviour(b["type"].get<std::string>(), b.dump()))
                    state.lstBehaviours.push_back(std::move(pBehaviour));
            }
        }
        lstStates.push_back(std::move(state));
    }
    p->SetStates(std::move(lstStates));
    return p;
}

std::shared_ptr<Component> MakeAnimation(const std::string& strJson) {
    RecordReader r(strJson, "Animation");
    auto p = std::make_shared<Animation>();
    p->playAutomatically = r.Bool("playAutomatically", true);
    const Json* pClips = r.List("clips");
    if (pClips == nullptr) return p;
    for (size_t i = 0; i < pClips->size(); ++i) {
        RecordReader c = r.Part((*pClips)[i], "clips", i);
        // A clip needs a name to be kept; a kept clip may still have no curves.
        if (!(*pClips)[i].is_object() || c.Text("name").empty()) continue;
        AnimationClip clip;
        clip.strName = c.Text("name");
        clip.fLength = c.Float("length", 0, 0);
        clip.bLoop = c.Bool("loop", false);
        if (const Json* pCurves = c.List("curves")) {
            for (size_t k = 0; k < pCurves->size(); ++k) {
                RecordReader kr = c.Part((*pCurves)[k], "curves", k);
                if (!(*pCurves)[k].is_object()) continue;
                AnimationClipCurve curve;
                curve.strComponent = kr.Text("component");
                curve.strField = kr.Text("field");
                if (const Json* pKeys = kr.List("keys")) {
                    for (size_t n = 0; n < pKeys->size(); ++n) {
                        const Json& key = (*pKeys)[n];
                        // A key must be a pair whose two numbers fit a float, because converting a
                        // larger double to float is undefined. For example [0.5, 2] adds the value
                        // 2 at time 0.5, while [0.5] is reported under its index and skipped, and
                        // the other keys stay.
                        if (!key.is_array() || key.size() != 2 || !RecordReader::FitsFloat(key[0], -FLT_MAX, FLT_MAX) ||
                            !RecordReader::FitsFloat(key[1], -FLT_MAX, FLT_MAX)) {
                            std::string strKey = "keys[";
                            strKey += std::to_string(n);
                            strKey += ']';
                            kr.Bad(strKey, "is not a time and a value");
                            continue;
                        }
                        curve.curve.AddKey(static_cast<float>(key[0].get<double>()), static_cast<float>(key[1].get<double>()));
                    }
                }
                // A second pass over the finished curve: smoothing waits until every accepted key
                // has been added. It is on unless the record turns it off.
                if (kr.Bool("smooth", true))
                    for (int n = 0; n < curve.curve.length(); ++n) curve.curve.SmoothTangents(n, 0);
                // Without both a component and a field the curve has no target, so it is dropped.
                if (!curve.strComponent.empty() && !curve.strField.empty()) clip.lstCurves.push_back(std::move(curve));
            }
        }
        p->AddClip(std::move(clip));
    }
    return p;
}

std::shared_ptr<Component> MakeImage(const std::string& strJson) {
    RecordReader r(strJson, "Image");
    auto p = std::make_shared<UIImage>();
    r.Read("color", p->color);
    return p;
}

}  // namespace

// The guard flag is a plain bool with no lock, so the first call must not run at the same time as
// another.
void RegisterEngineComponents() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    ComponentRegistry::Register("Animator", &MakeAnimator);
    ComponentRegistry::Register("Animation", &MakeAnimation);
    ComponentRegistry::Register("Renderer", &MakeRenderer<Renderer>);
    ComponentRegistry::Register("MeshRenderer", &MakeRenderer<MeshRenderer>);
    ComponentRegistry::Register("LineRenderer", &MakeRenderer<LineRenderer>);
    // The record's text is ignored: this component takes nothing from it.
    ComponentRegistry::Register("MeshFilter", [](const std::string&) { return std::make_shared<MeshFilter>(); });
    ComponentRegistry::Register("Image", &MakeImage);
}

}  // namespace Platform
