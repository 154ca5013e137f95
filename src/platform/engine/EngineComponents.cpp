#include "platform/engine/EngineComponents.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/engine/Animation.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Debug.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Shader.h"
#include "platform/engine/UIImage.h"

namespace Platform {
namespace {

using Json = nlohmann::json;

// Records come from bundles, which are outside input: a value of the wrong kind is left at its
// default rather than trusted.
float Number(const Json& j, const char* szKey, float fDefault) {
    auto it = j.find(szKey);
    return it != j.end() && it->is_number() ? it->get<float>() : fDefault;
}
std::string Text(const Json& j, const char* szKey) {
    auto it = j.find(szKey);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
Json Parse(const std::string& strJson) {
    Json j = Json::parse(strJson, nullptr, false);
    return j.is_object() ? j : Json::object();
}

// The record's materials, each read the way a material asset is; a malformed one is left out
// with a warning (the renderer then draws with those that are sound).
std::vector<std::shared_ptr<Material>> Materials(const Json& j, const char* szOwner) {
    std::vector<std::shared_ptr<Material>> lst;
    auto it = j.find("materials");
    if (it == j.end() || !it->is_array()) return lst;
    for (const Json& m : *it) {
        if (!m.is_object()) continue;
        const std::string strName = m.contains("name") && m["name"].is_string() ? m["name"].get<std::string>() : std::string(szOwner);
        const std::string strText = m.dump();
        std::string strError;
        auto pAsset = MakeAsset(strName, AssetType::Material, std::vector<uint8_t>(strText.begin(), strText.end()), strError);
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
    auto p = std::make_shared<T>();
    p->SetSharedMaterials(Materials(Parse(strJson), p->TypeName()));
    return p;
}

std::shared_ptr<Component> MakeAnimator(const std::string& strJson) {
    const Json j = Parse(strJson);
    auto p = std::make_shared<Animator>();
    const int nCulling = static_cast<int>(Number(j, "culling", 1));
    if (nCulling >= 0 && nCulling <= 2) p->SetCullingMode(static_cast<AnimatorCullingMode>(nCulling));
    auto itStates = j.find("states");
    if (itStates == j.end() || !itStates->is_array()) return p;
    std::vector<AnimatorState> lstStates;
    for (const Json& s : *itStates) {
        if (!s.is_object()) continue;
        AnimatorState state;
        state.strName = Text(s, "name");
        state.strTrigger = Text(s, "trigger");
        state.strExitTrigger = Text(s, "exit");
        state.fLength = std::max(0.f, Number(s, "length", 0));
        if (auto it = s.find("events"); it != s.end() && it->is_array()) {
            for (const Json& e : *it) {
                if (!e.is_object() || Text(e, "function").empty()) continue;
                AnimationEvent event;
                event.functionName = Text(e, "function");
                event.time = std::max(0.f, Number(e, "time", 0));
                event.intParameter = e.contains("int") && e["int"].is_number_integer() ? e["int"].get<int>() : 0;
                event.floatParameter = Number(e, "float", 0);
                event.stringParameter = Text(e, "string");
                state.lstEvents.push_back(std::move(event));
            }
            std::stable_sort(state.lstEvents.begin(), state.lstEvents.end(),
                             [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        }
        if (auto it = s.find("behaviours"); it != s.end() && it->is_array()) {
            for (const Json& b : *it) {
                if (!b.is_object() || Text(b, "type").empty()) continue;
                if (auto pBehaviour = ComponentRegistry::MakeStateBehaviour(Text(b, "type"), b.dump()))
                    state.lstBehaviours.push_back(std::move(pBehaviour));
            }
        }
        lstStates.push_back(std::move(state));
    }
    p->SetStates(std::move(lstStates));
    return p;
}

std::shared_ptr<Component> MakeAnimation(const std::string& strJson) {
    const Json j = Parse(strJson);
    auto p = std::make_shared<Animation>();
    p->playAutomatically = !j.contains("playAutomatically") || !j["playAutomatically"].is_boolean() || j["playAutomatically"].get<bool>();
    auto itClips = j.find("clips");
    if (itClips == j.end() || !itClips->is_array()) return p;
    for (const Json& c : *itClips) {
        if (!c.is_object() || Text(c, "name").empty()) continue;
        AnimationClip clip;
        clip.strName = Text(c, "name");
        clip.fLength = std::max(0.f, Number(c, "length", 0));
        clip.bLoop = c.contains("loop") && c["loop"].is_boolean() && c["loop"].get<bool>();
        if (auto it = c.find("curves"); it != c.end() && it->is_array()) {
            for (const Json& k : *it) {
                if (!k.is_object()) continue;
                AnimationClipCurve curve;
                curve.strComponent = Text(k, "component");
                curve.strField = Text(k, "field");
                if (auto itKeys = k.find("keys"); itKeys != k.end() && itKeys->is_array()) {
                    for (const Json& key : *itKeys) {
                        if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number()) continue;
                        curve.curve.AddKey(key[0].get<float>(), key[1].get<float>());
                    }
                }
                const bool bSmooth = !k.contains("smooth") || !k["smooth"].is_boolean() || k["smooth"].get<bool>();
                if (bSmooth)
                    for (int i = 0; i < curve.curve.length(); ++i) curve.curve.SmoothTangents(i, 0);
                if (!curve.strComponent.empty() && !curve.strField.empty()) clip.lstCurves.push_back(std::move(curve));
            }
        }
        p->AddClip(std::move(clip));
    }
    return p;
}

std::shared_ptr<Component> MakeImage(const std::string& strJson) {
    const Json j = Parse(strJson);
    auto p = std::make_shared<UIImage>();
    if (auto it = j.find("color"); it != j.end() && it->is_array() && it->size() == 4) {
        bool bNumbers = true;
        for (const Json& v : *it) bNumbers = bNumbers && v.is_number();
        if (bNumbers) p->color = Color((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>());
    }
    return p;
}

}  // namespace

void RegisterEngineComponents() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    ComponentRegistry::Register("Animator", &MakeAnimator);
    ComponentRegistry::Register("Animation", &MakeAnimation);
    ComponentRegistry::Register("Renderer", &MakeRenderer<Renderer>);
    ComponentRegistry::Register("MeshRenderer", &MakeRenderer<MeshRenderer>);
    ComponentRegistry::Register("LineRenderer", &MakeRenderer<LineRenderer>);
    ComponentRegistry::Register("MeshFilter", [](const std::string&) { return std::make_shared<MeshFilter>(); });
    ComponentRegistry::Register("Image", &MakeImage);
}

}  // namespace Platform
