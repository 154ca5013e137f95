/*
 * Builds assets from the payloads of a bundle and holds the registries that turn prefab records
 * into components. Both MakeAsset overloads lead to one switch over the asset type, which parses
 * the payload and answers failure with null and a reason in strError. A prefab goes on through
 * PrefabAsset::FromJson to BuildNode, which fills a template object tree recursively and asks
 * ComponentRegistry::Make for each component. Factories must be registered before the prefabs that
 * need them are built, as a record met earlier becomes a plain ComponentRecord. The registries and
 * the sets of types already warned about are shared by the whole process and have no lock.
 */
#include "platform/engine/Asset.h"

#include <cfloat>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/engine/Animator.h"
#include "platform/engine/Debug.h"

#include "platform/engine/Mesh.h"
#include "platform/engine/RecordReader.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"

namespace Platform {
namespace {

// One row per type serves both directions, AssetTypeName and ParseAssetType, so a new type needs
// its row here and its case in MakeAssetFrom.
struct TypeName { AssetType eType; const char* szName; };
constexpr TypeName kTypeNames[] = {
    {AssetType::Text, "text"},         {AssetType::Bytes, "bytes"},   {AssetType::Texture, "texture"},
    {AssetType::Audio, "audio"},       {AssetType::Shader, "shader"}, {AssetType::ShaderVariants, "shadervariants"},
    {AssetType::Prefab, "prefab"},     {AssetType::Material, "material"}, {AssetType::UIPackage, "uipackage"},
    {AssetType::Manifest, "manifest"}, {AssetType::Mesh, "mesh"},
};

// Every number is checked: a bundle is outside input.
std::shared_ptr<Asset> MakeMesh(const std::string& strName, const nlohmann::json& j, std::string& strError) {
    // A list that is absent or not an array leaves that part of the mesh empty, while one
    // malformed entry fails the whole mesh. The setters run only after the three lists have been
    // read.
    auto pMesh = std::make_shared<Mesh>(strName);
    std::vector<Vector3> lstVerts;
    std::vector<Vector2> lstUV;
    std::vector<int> lstTris;
    if (auto it = j.find("vertices"); it != j.end() && it->is_array()) {
        for (const auto& v : *it) {
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
                strError = "mesh vertex is not three numbers";
                return nullptr;
            }
            lstVerts.emplace_back(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
        }
    }
    if (auto it = j.find("uv"); it != j.end() && it->is_array()) {
        for (const auto& v : *it) {
            if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
                strError = "mesh uv is not two numbers";
                return nullptr;
            }
            lstUV.emplace_back(v[0].get<float>(), v[1].get<float>());
        }
    }
    if (auto it = j.find("triangles"); it != j.end() && it->is_array()) {
        for (const auto& v : *it) {
            // A number such as 1.0 is refused too, as JSON stores it as a float and an index must
            // not be rounded.
            if (!v.is_number_integer()) { strError = "mesh index is not an integer"; return nullptr; }
            lstTris.push_back(v.get<int>());
        }
    }
    pMesh->SetVertices(std::move(lstVerts));
    pMesh->SetUV(std::move(lstUV));
    pMesh->SetTriangles(std::move(lstTris));
    return pMesh;
}

// A static inside the function is built on first use, so a factory may be registered from another
// file's static initializer whatever the initialization order.
std::map<std::string, ComponentRegistry::Factory>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory> s_map;
    return s_map;
}

std::map<std::string, ComponentRegistry::BehaviourFactory>& BehaviourFactories() {
    static std::map<std::string, ComponentRegistry::BehaviourFactory> s_map;
    return s_map;
}

// An absent key counts as success and leaves out as it was, so the caller must put the default in
// first. A malformed value returns false, also without touching out.
bool ReadVector3(const nlohmann::json& j, const char* szKey, Vector3& out) {
    auto it = j.find(szKey);
    if (it == j.end()) return true;
    if (!it->is_array() || it->size() != 3) return false;
    for (const auto& v : *it) if (!v.is_number()) return false;
    out = Vector3((*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>());
    return true;
}

constexpr int kMaxPrefabDepth = 64;  // a hostile file must not recurse the stack away

// Fills an object that already exists and calls itself for each child. On failure the tree stays
// half built, and FromJson gives up the root rather than return it. The root has depth 0, so a
// node at depth 64 still passes and one at 65 fails.
bool BuildNode(const nlohmann::json& j, SceneObject& obj, int nDepth, std::string& strError) {
    if (!j.is_object()) { strError = "node is not an object"; return false; }
    if (nDepth > kMaxPrefabDepth) { strError = "prefab nested too deep"; return false; }
    // A wrong type for active or layer is ignored and the object's own default stands, unlike the
    // transform fields, where a wrong type fails the prefab.
    if (auto it = j.find("active"); it != j.end() && it->is_boolean()) obj.SetActive(it->get<bool>());
    if (auto it = j.find("layer"); it != j.end() && it->is_number_integer()) obj.SetLayer(it->get<int>());
    Vector3 v = Vector3::zero;
    if (!ReadVector3(j, "position", v)) { strError = "bad position"; return false; }
    obj.transform()->SetLocalPosition(v);
    // v still holds the position here; without this reset a node lacking "scale" would be scaled
    // by its position.
    v = Vector3::one;
    if (!ReadVector3(j, "scale", v)) { strError = "bad scale"; return false; }
    obj.transform()->SetLocalScale(v);
    // A quaternion takes precedence: when "rotation" is present, "euler" is not even read. With
    // neither, the zero angles give no rotation.
    if (auto it = j.find("rotation"); it != j.end()) {
        if (!it->is_array() || it->size() != 4) { strError = "bad rotation"; return false; }
        for (const auto& f : *it) if (!f.is_number()) { strError = "bad rotation"; return false; }
        // Normalized because decimal digits in a file rarely give exact unit length, and a
        // rotation needs it.
        obj.transform()->SetLocalRotation(Quaternion((*it)[0].get<float>(), (*it)[1].get<float>(),
                                                     (*it)[2].get<float>(), (*it)[3].get<float>()).normalized());
    } else {
        v = Vector3::zero;
        if (!ReadVector3(j, "euler", v)) { strError = "bad euler"; return false; }
        obj.transform()->SetLocalRotation(Quaternion::Euler(v));
    }
    if (auto it = j.find("components"); it != j.end()) {
        if (!it->is_array()) { strError = "components is not a list"; return false; }
        for (const auto& rec : *it) {
            if (!rec.is_object() || !rec.contains("type") || !rec["type"].is_string()) {
                strError = "component record without a type";
                return false;
            }
            // The factory gets the whole record as text, its "type" field included. Make falls
            // back to a ComponentRecord, so what is attached is not null.
            obj.AttachComponent(ComponentRegistry::Make(rec["type"].get<std::string>(), rec.dump()));
        }
    }
    if (auto it = j.find("children"); it != j.end()) {
        if (!it->is_array()) { strError = "children is not a list"; return false; }
        for (const auto& child : *it) {
            std::string strChild = child.is_object() && child.contains("name") && child["name"].is_string()
                                       ? child["name"].get<std::string>() : std::string("GameObject");
            // The child is created under its parent before it is filled, so its components are
            // attached with the hierarchy above it already in place.
            SceneObject* pChild = SceneObject::Create(strChild, obj.transform());
            if (!BuildNode(child, *pChild, nDepth + 1, strError)) return false;
        }
    }
    return true;
}

}  // namespace

// A value without a row reads as "bytes", so the result can be used without a null check.
const char* AssetTypeName(AssetType eType) {
    for (const auto& t : kTypeNames) if (t.eType == eType) return t.szName;
    return "bytes";
}

// The match is exact, case included, and eOut keeps its value when nothing matches.
bool ParseAssetType(std::string_view strName, AssetType& eOut) {
    for (const auto& t : kTypeNames) {
        if (strName == t.szName) {
            eOut = t.eType;
            return true;
        }
    }
    return false;
}

// Gives the list as the manifest stored it and follows nothing further: if a lists b and b lists
// c, asking for a gives c only when a's own list names it. An unknown bundle gives an empty list,
// just like one without dependencies.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& strBundle) const {
    auto it = m_mapDeps.find(strBundle);
    return it == m_mapDeps.end() ? std::vector<std::string>{} : it->second;
}

// Lists the bundles that have an entry of their own; one named only as another's dependency does
// not appear.
std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> lst;
    for (const auto& [k, v] : m_mapDeps) lst.push_back(k);
    return lst;
}

// A second registration under the same type replaces the first.
void ComponentRegistry::Register(const std::string& strType, Factory fnFactory) { Factories()[strType] = std::move(fnFactory); }

bool ComponentRegistry::IsRegistered(const std::string& strType) { return Factories().count(strType) != 0; }

// Does not return null for want of a factory: the record is kept as a ComponentRecord, so its data
// survives. A factory that returns null leads to the same record, but without the warning, which
// is for types that have no usable factory.
std::shared_ptr<Component> ComponentRegistry::Make(const std::string& strType, const std::string& strRecordJson) {
    auto it = Factories().find(strType);
    // The second test guards against an empty std::function, which throws when called.
    if (it != Factories().end() && it->second) {
        if (auto p = it->second(strRecordJson)) return p;
    } else {
        // Once per type: every model of a package may carry the same unknown record.
        static std::set<std::string, std::less<>> s_setTold;
        // insert reports true only for a type not yet in the set, so the warning comes once
        // however many records follow.
        if (s_setTold.insert(strType).second)
            Debug::LogWarning("component type " + strType + " has no factory; its records stay records");
    }
    return std::make_shared<ComponentRecord>(strType, strRecordJson);
}

void ComponentRegistry::RegisterStateBehaviour(const std::string& strType, BehaviourFactory fnFactory) {
    BehaviourFactories()[strType] = std::move(fnFactory);
}

// Unlike Make there is no record to fall back on: the result is null for an unknown type or when
// the factory itself returns null, so callers must check it.
std::shared_ptr<StateMachineBehaviour> ComponentRegistry::MakeStateBehaviour(const std::string& strType, const std::string& strRecordJson) {
    auto it = BehaviourFactories().find(strType);
    if (it != BehaviourFactories().end() && it->second) return it->second(strRecordJson);
    static std::set<std::string, std::less<>> s_setTold;
    if (s_setTold.insert(strType).second) Debug::LogWarning("state behaviour type " + strType + " has no factory; it is left out");
    return nullptr;
}

// Returns null with strError set when the text does not parse, is not an object or describes a bad
// node. The document's "name" names only the root object; the asset keeps strName.
std::shared_ptr<PrefabAsset> PrefabAsset::FromJson(const std::string& strName, std::string_view strJson, std::string& strError) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(strJson);
    } catch (const nlohmann::json::exception& e) {
        // Say why: a number past what a double holds stops the whole document, not one field.
        strError = std::string("prefab is not JSON: ") + e.what();
        return nullptr;
    }
    if (!j.is_object()) {
        strError = "prefab is not a JSON object";
        return nullptr;
    }
    // Held until the function returns, so that a material built while the nodes are read finds a
    // current asset and does not open a scope under its own name.
    const RecordReader::AssetScope scope(strName);
    const std::string strRoot = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : strName;
    auto pRoot = SceneObject::CreateTemplate(strRoot);
    // Component factories run inside BuildNode, and an exception from one of them, or from a JSON
    // conversion, becomes an ordinary load error here.
    try {
        if (!BuildNode(j, *pRoot, 0, strError)) return nullptr;
    } catch (const std::exception& e) {
        strError = e.what();
        return nullptr;
    }
    return std::make_shared<PrefabAsset>(strName, std::move(pRoot));
}

namespace {
// The asset from its bytes; only the kinds that keep their bytes take a vector of them (pOwned's
// when given, else a copy): the kinds read from their bytes read them where they lie.
std::shared_ptr<Asset> MakeAssetFrom(const std::string& strName, AssetType eType, std::span<const uint8_t> payload,
                                     std::vector<uint8_t>* pOwned, std::string& strError) {
    // Moving empties the vector that payload may be a view of, so payload must not be read after
    // this call, and a case may call it only once.
    auto Bytes = [&]() { return pOwned ? std::move(*pOwned) : std::vector<uint8_t>(payload.begin(), payload.end()); };
    // The last argument turns exceptions off: broken text gives a discarded value, for which
    // is_object is false. The cases below therefore catch bad syntax with their object test.
    auto ParseJson = [&]() { return nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false); };
    try {
        switch (eType) {
            case AssetType::Text:
            case AssetType::Bytes:
                // One class serves both kinds, so the type is passed on to tell text from bytes.
                return std::make_shared<TextAsset>(strName, Bytes(), eType);
            case AssetType::UIPackage:
                return std::make_shared<UIPackageAsset>(strName, Bytes());
            case AssetType::Texture: {
                const RecordReader::AssetScope scope(strName);
                RecordReader r(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), "Texture");
                constexpr int kMaxSide = 1 << 16;  // beyond any texture a device loads
                return std::make_shared<Texture2D>(strName, r.Int("width", 0, 0, kMaxSide), r.Int("height", 0, 0, kMaxSide));
            }
            case AssetType::Audio: {
                const RecordReader::AssetScope scope(strName);
                RecordReader r(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), "AudioClip");
                return std::make_shared<AudioClip>(strName, r.Float("length", 0, 0));
            }
            case AssetType::Shader: {
                // The payload may name the shader ("Map/Arrow"); the entry name stands in otherwise.
                const auto j = ParseJson();
                // A payload that does not parse is no error here: the shader is still made, under
                // the entry's name.
                std::string strShader = strName;
                if (j.is_object() && j.contains("name") && j["name"].is_string()) strShader = j["name"].get<std::string>();
                auto p = std::make_shared<Shader>(strShader);
                // The loaded-shader registration and the caller receive the same object, not two
                // shaders of one name.
                Shader::RegisterLoaded(p);
                return p;
            }
            case AssetType::ShaderVariants:
                // The payload is not read; only the name is kept.
                return std::make_shared<ShaderVariantCollection>(strName);
            case AssetType::Material: {
                const auto j = ParseJson();
                if (!j.is_object()) { strError = "material is not a JSON object"; return nullptr; }
                // Inside a model its records name the model; a material on its own names itself.
                std::optional<RecordReader::AssetScope> scope;
                // The optional lets the scope be opened on this condition and still last until the
                // end of the case; a scope declared inside the if would close at once.
                if (RecordReader::CurrentAsset().empty()) scope.emplace(strName);
                RecordReader r(j, "material " + strName, "");
                std::shared_ptr<Shader> pShader;
                // No name and a name that Find does not know end the same way: the material takes
                // the fallback shader and still loads.
                if (const std::string strShader = r.Text("shader"); !strShader.empty()) pShader = Shader::Find(strShader);
                auto p = std::make_shared<Material>(strName, pShader ? pShader : Shader::Fallback());
                // Set only when the field is present, so that otherwise the queue the material was
                // constructed with stands.
                if (r.Has("renderQueue")) p->SetRenderQueue(r.Int("renderQueue", p->renderQueue(), 0, 5000));
                if (auto it = j.find("floats"); it != j.end() && it->is_object()) {
                    RecordReader floats = r.Part(*it, "floats");
                    for (const auto& [k, v] : it->items()) {
                        // The value is checked as a double before the cast: 1e39 is a valid double
                        // but beyond FLT_MAX, and converting it would be undefined. An unfit value
                        // is reported and the remaining floats are still set.
                        if (RecordReader::FitsFloat(v, -FLT_MAX, FLT_MAX)) p->SetFloat(k, static_cast<float>(v.get<double>()));
                        else floats.Bad(k, "is not a finite number");
                    }
                }
                if (auto it = j.find("keywords"); it != j.end() && it->is_array())
                    for (const auto& k : *it) if (k.is_string()) p->EnableKeyword(k.get<std::string>());
                // Colours and vectors: four numbers each ("colors": {"_TintColor": [r, g, b, a]}); an
                // unfit one is left out, the rest of the material stands.
                for (const char* szKey : {"colors", "vectors"}) {
                    // A table that is missing or not an object is passed over without a message.
                    auto it = j.find(szKey);
                    if (it == j.end() || !it->is_object()) continue;
                    RecordReader values = r.Part(*it, szKey);
                    for (const auto& [k, v] : it->items()) {
                        float f[4] = {0, 0, 0, 0};
                        // Both tables end in SetVector, so for a name found in both, the one under
                        // "vectors" is set last.
                        if (values.Floats(k.c_str(), f, 4)) p->SetVector(k, Vector4(f[0], f[1], f[2], f[3]));
                    }
                }
                return p;
            }
            case AssetType::Prefab:
                // FromJson opens the asset scope itself, so none is opened here.
                return PrefabAsset::FromJson(strName, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), strError);
            case AssetType::Mesh: {
                const auto j = ParseJson();
                if (!j.is_object()) { strError = "mesh is not a JSON object"; return nullptr; }
                return MakeMesh(strName, j, strError);
            }
            case AssetType::Manifest: {
                const auto j = ParseJson();
                // The tests run from left to right, each making the next one valid. Unlike a
                // material, a manifest with one bad entry fails as a whole, since a lost
                // dependency would only show later as a missing asset.
                if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_object()) {
                    strError = "manifest without a bundles table";
                    return nullptr;
                }
                std::map<std::string, std::vector<std::string>> mapDeps;
                for (const auto& [k, v] : j["bundles"].items()) {
                    if (!v.is_array()) { strError = "manifest entry is not a list"; return nullptr; }
                    // Indexing creates the entry even when the list is empty, so a bundle without
                    // dependencies is still named by GetAllAssetBundles.
                    auto& lst = mapDeps[k];
                    for (const auto& d : v) {
                        if (!d.is_string()) { strError = "manifest dependency is not a name"; return nullptr; }
                        lst.push_back(d.get<std::string>());
                    }
                }
                return std::make_shared<AssetBundleManifest>(strName, std::move(mapDeps));
            }
        }
    } catch (const std::exception& e) {
        strError = e.what();
        return nullptr;
    }
    // Reached only when eType matches no case, for example a number cast to the enum; the cases
    // themselves all return.
    strError = "unknown asset type";
    return nullptr;
}
}  // namespace

// payload is this function's own vector, passed both as the view to parse and as the storage to
// take over, so text, bytes and UI packages keep it without a copy when the caller moves it in.
std::shared_ptr<Asset> MakeAsset(const std::string& strName, AssetType eType, std::vector<uint8_t> payload,
                                 std::string& strError) {
    return MakeAssetFrom(strName, eType, payload, &payload, strError);
}

// The bytes belong to the caller, so the kinds that keep them take a copy; the null pointer is
// what selects it.
std::shared_ptr<Asset> MakeAsset(const std::string& strName, AssetType eType, std::span<const uint8_t> payload,
                                 std::string& strError) {
    return MakeAssetFrom(strName, eType, payload, nullptr, strError);
}

}  // namespace Platform
