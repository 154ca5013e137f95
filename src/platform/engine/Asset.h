#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform {

class SceneObject;

// The kinds of asset a bundle holds ("type" in the bundle header).
enum class AssetType { Text, Bytes, Texture, Audio, Shader, ShaderVariants, Prefab, Material, UIPackage, Manifest, Mesh };
const char* AssetTypeName(AssetType eType);                       // "text", "bytes", ...
bool ParseAssetType(std::string_view strName, AssetType& eOut);   // false for an unknown name

// A loaded asset. Shared: a bundle keeps the assets it handed out until it is unloaded; with
// Unload(true) they read as destroyed, and their users must drop them.
class Asset {
public:
    Asset(std::string strName, AssetType eType) : m_strName(std::move(strName)), m_eType(eType) {}
    virtual ~Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    const std::string& name() const { return m_strName; }
    AssetType type() const { return m_eType; }
    bool IsDestroyed() const { return m_bDestroyed; }
    void MarkDestroyed() { m_bDestroyed = true; }

private:
    std::string m_strName;
    AssetType m_eType;
    bool m_bDestroyed = false;
};

// Text and byte assets (both types load as this, as on the engine).
class TextAsset : public Asset {
public:
    TextAsset(std::string strName, std::vector<uint8_t> bytes, AssetType eType = AssetType::Text)
        : Asset(std::move(strName), eType), m_bytes(std::move(bytes)) {}
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::string text() const { return std::string(m_bytes.begin(), m_bytes.end()); }
private:
    std::vector<uint8_t> m_bytes;
};

// How a texture is sampled between texels, and what lies beyond its edges.
enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

// An image: its size and sampling settings are all a headless client needs (payload
// {"width": w, "height": h}).
class Texture2D : public Asset {
public:
    Texture2D(std::string strName, int nWidth, int nHeight)
        : Asset(std::move(strName), AssetType::Texture), m_nWidth(nWidth), m_nHeight(nHeight) {}
    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }
    FilterMode filterMode() const { return m_eFilter; }
    void SetFilterMode(FilterMode eMode) { m_eFilter = eMode; }
    TextureWrapMode wrapMode() const { return m_eWrap; }
    void SetWrapMode(TextureWrapMode eMode) { m_eWrap = eMode; }
private:
    int m_nWidth, m_nHeight;
    FilterMode m_eFilter = FilterMode::Bilinear;  // the importer's default
    TextureWrapMode m_eWrap = TextureWrapMode::Repeat;
};

// A sound: its length in seconds (payload {"length": s}).
class AudioClip : public Asset {
public:
    AudioClip(std::string strName, float fLength) : Asset(std::move(strName), AssetType::Audio), m_fLength(fLength) {}
    float length() const { return m_fLength; }
private:
    float m_fLength;
};

// A set of shader variants that can be prepared ahead of first use.
class ShaderVariantCollection : public Asset {
public:
    explicit ShaderVariantCollection(std::string strName) : Asset(std::move(strName), AssetType::ShaderVariants) {}
    void WarmUp() { m_bWarmedUp = true; }
    bool isWarmedUp() const { return m_bWarmedUp; }
private:
    bool m_bWarmedUp = false;
};

// An interface package's description bytes, for the UI toolkit stand-in to read.
class UIPackageAsset : public Asset {
public:
    UIPackageAsset(std::string strName, std::vector<uint8_t> bytes)
        : Asset(std::move(strName), AssetType::UIPackage), m_bytes(std::move(bytes)) {}
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
private:
    std::vector<uint8_t> m_bytes;
};

// The dependency table of a bundle family: for each bundle, all the bundles it needs (the
// full list, so nobody has to recurse). Payload {"bundles": {name: [deps...]}}.
class AssetBundleManifest : public Asset {
public:
    AssetBundleManifest(std::string strName, std::map<std::string, std::vector<std::string>> mapDeps)
        : Asset(std::move(strName), AssetType::Manifest), m_mapDeps(std::move(mapDeps)) {}
    std::vector<std::string> GetAllDependencies(const std::string& strBundle) const;  // empty when unknown
    std::vector<std::string> GetAllAssetBundles() const;
private:
    std::map<std::string, std::vector<std::string>> m_mapDeps;
};

// A component record of a prefab whose type no factory knows: kept as written so game code and
// tests can read it.
class ComponentRecord : public ComponentT<ComponentRecord> {
public:
    ComponentRecord(std::string strType, std::string strJson) : m_strType(std::move(strType)), m_strJson(std::move(strJson)) {}
    const char* TypeName() const override { return m_strType.c_str(); }
    const std::string& recordType() const { return m_strType; }
    const std::string& recordJson() const { return m_strJson; }  // the whole record as JSON text
private:
    std::string m_strType;
    std::string m_strJson;
};

class StateMachineBehaviour;

// Factories for the component types that prefab records name, and for the behaviours that an
// animator record attaches to its states. A factory gets the record as JSON text and returns
// the component, or null to keep the record as a ComponentRecord. A type nobody registered stays
// a record, with one warning per type. The program registers its types at start-up.
class ComponentRegistry {
public:
    using Factory = std::function<std::shared_ptr<Component>(const std::string& strRecordJson)>;
    using BehaviourFactory = std::function<std::shared_ptr<StateMachineBehaviour>(const std::string& strRecordJson)>;
    static void Register(const std::string& strType, Factory fnFactory);
    static bool IsRegistered(const std::string& strType);
    static std::shared_ptr<Component> Make(const std::string& strType, const std::string& strRecordJson);
    static void RegisterStateBehaviour(const std::string& strType, BehaviourFactory fnFactory);
    // Null (warned once per type) when nobody registered the type.
    static std::shared_ptr<StateMachineBehaviour> MakeStateBehaviour(const std::string& strType, const std::string& strRecordJson);
};

// A prefab: a scene-object tree outside the scene, copied into it by Instantiate. Payload:
// {"name", "active", "layer", "position": [x,y,z], "rotation": [x,y,z,w] or "euler": [x,y,z],
//  "scale": [x,y,z], "components": [{"type": T, ...}], "children": [ ...same... ]}.
class PrefabAsset : public Asset {
public:
    PrefabAsset(std::string strName, std::shared_ptr<SceneObject> pRoot)
        : Asset(std::move(strName), AssetType::Prefab), m_pRoot(std::move(pRoot)) {}
    const SceneObject* root() const { return m_pRoot.get(); }
    SceneObject* root() { return m_pRoot.get(); }
    // Builds the template from its JSON text; null (and the reason in strError) when malformed.
    static std::shared_ptr<PrefabAsset> FromJson(const std::string& strName, std::string_view strJson, std::string& strError);
private:
    std::shared_ptr<SceneObject> m_pRoot;
};

// Makes the asset object of one bundle entry; null (and the reason) when the payload is malformed.
// From bytes that stay where they are, only the kinds that keep their bytes copy them.
std::shared_ptr<Asset> MakeAsset(const std::string& strName, AssetType eType, std::span<const uint8_t> payload,
                                 std::string& strError);
std::shared_ptr<Asset> MakeAsset(const std::string& strName, AssetType eType, std::vector<uint8_t> payload,
                                 std::string& strError);

}  // namespace Platform
