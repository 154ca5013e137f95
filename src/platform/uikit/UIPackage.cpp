/*
 * Turns JSON descriptions held in asset bundles into interface packages and builds objects from
 * their templates. Adding a package parses its description and checks the whole node tree before
 * registering anything. Building relies on that check and reads names, pages and strings without
 * testing them again, so a rule loosened in the validation needs a matching change in the build.
 * Registered packages sit in one process-wide list that lookup, creation and removal share.
 * Loaders come from a separate process-wide creator slot, read each time a loader is built.
 */
#include "platform/uikit/UIPackage.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Debug.h"
#include "platform/uikit/GLoader.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/StringSource.h"

namespace Platform::UI {

namespace {

using Json = nlohmann::json;

// Deeper trees come only from broken or hostile content; building them would exhaust the stack.
constexpr int kMaxDepth = 32;

// A function-local static is constructed on first use, so a package can be added even from another
// file's static initialiser. The vector holds unique_ptr, so growing it moves the pointers but not
// the packages, and a UIPackage* returned earlier stays good until that package is removed.
std::vector<std::unique_ptr<UIPackage>>& Packages() {
    static std::vector<std::unique_ptr<UIPackage>> s_lst;
    return s_lst;
}

// Empty until a creator is registered; NewLoader tests it as a bool and falls back to a plain
// GLoader.
UIObjectFactory::LoaderCreator& LoaderCreatorSlot() {
    static UIObjectFactory::LoaderCreator s_fn;
    return s_fn;
}

// Build tests for the first five by name and treats whatever is left as an image, so a type added
// here without a branch there would come out as a GImage.
const char* const kTypes[] = {"component", "button", "text", "loader", "graph", "image"};

// The types whose nodes may list children. A node without a type counts as a component, so it may
// have them too.
bool IsContainer(const std::string& strType) { return strType == "component" || strType == "button"; }

// Checks one node and its children; the reason in strError.
bool ValidateNode(const Json& node, int nDepth, std::string& strError) {
    // A template's root is depth 0, so a node at depth 32 is accepted and its child at 33 is
    // refused. The test comes before any other work, so this recursion stops there too, and Build
    // can walk an accepted tree without a limit of its own.
    if (nDepth > kMaxDepth) { strError = "nested deeper than " + std::to_string(kMaxDepth); return false; }
    if (!node.is_object()) { strError = "a node is not an object"; return false; }
    auto itName = node.find("name");
    // Build reads the name of every node unchecked, so children need one as much as templates do.
    // An empty string passes.
    if (itName == node.end() || !itName->is_string()) { strError = "a node has no name"; return false; }
    const std::string strName = itName->get<std::string>();
    const std::string strType = node.value("type", std::string("component"));
    if (std::find(std::begin(kTypes), std::end(kTypes), strType) == std::end(kTypes)) {
        strError = "node " + strName + " has the unknown type " + strType;
        return false;
    }
    // An absent key is fine, since Build has a default for each. A key that is present with the
    // wrong type, null included, is refused here, because a mismatch could otherwise throw while
    // an object is being built, long after the package was accepted.
    for (const char* strKey : {"x", "y", "width", "height"}) {
        auto it = node.find(strKey);
        if (it != node.end() && !it->is_number()) { strError = "node " + strName + ": " + strKey + " is not a number"; return false; }
    }
    for (const char* strKey : {"visible", "syncLoad", "priority", "fixMode", "save", "autoSize"}) {
        auto it = node.find(strKey);
        if (it != node.end() && !it->is_boolean()) { strError = "node " + strName + ": " + strKey + " is not a bool"; return false; }
    }
    for (const char* strKey : {"text", "textId", "url", "texture", "font"}) {
        auto it = node.find(strKey);
        if (it != node.end() && !it->is_string()) { strError = "node " + strName + ": " + strKey + " is not a text"; return false; }
    }
    if (auto it = node.find("controllers"); it != node.end()) {
        if (!it->is_array()) { strError = "node " + strName + ": controllers is not a list"; return false; }
        for (const Json& c : *it) {
            if (!c.is_object() || !c.contains("name") || !c["name"].is_string()) {
                strError = "node " + strName + ": a controller has no name";
                return false;
            }
            // A missing pages key becomes a null value, which fits neither form below and is
            // refused. Build depends on this: it uses operator[] on a const node, where a missing
            // key is undefined behaviour.
            const Json& pages = c.contains("pages") ? c["pages"] : Json();
            // 2 and ["a", "b"] pass; 0, 65, 2.5, [] and ["a", 3] fail. The upper bound also caps
            // the list that Build allocates from a plain number.
            const bool bPagesOk = (pages.is_number_integer() && pages.get<int64_t>() >= 1 && pages.get<int64_t>() <= 64) ||
                                  (pages.is_array() && !pages.empty() && pages.size() <= 64 &&
                                   std::all_of(pages.begin(), pages.end(), [](const Json& p) { return p.is_string(); }));
            if (!bPagesOk) { strError = "node " + strName + ": controller pages must be 1..64 or a list of names"; return false; }
            if (c.contains("selected") && !c["selected"].is_number_integer()) {
                strError = "node " + strName + ": controller selected is not an integer";
                return false;
            }
        }
    }
    // The type is tested first, so even an empty children list is refused on a text or an image.
    // The first bad descendant ends the walk, and its reason reaches Add unchanged.
    if (auto it = node.find("children"); it != node.end()) {
        if (!IsContainer(strType)) { strError = "node " + strName + " of type " + strType + " cannot have children"; return false; }
        if (!it->is_array()) { strError = "node " + strName + ": children is not a list"; return false; }
        for (const Json& child : *it) {
            if (!ValidateNode(child, nDepth + 1, strError)) return false;
        }
    }
    return true;
}

// The text found under textId wins over the literal one, which remains the fallback when there is
// no current source or the source has nothing for that id. The lookup happens once, during the
// build, so an object keeps that text until something sets it again.
std::string NodeText(const Json& node) {
    std::string strText = node.value("text", std::string());
    if (auto it = node.find("textId"); it != node.end()) {
        if (const StringSource* pSource = StringSource::Current()) {
            if (auto strFound = pSource->Get(it->get<std::string>())) strText = *strFound;
        }
    }
    return strText;
}

}  // namespace

// Defined here, where the full JSON header is included: the class header only forward-declares the
// type m_pComponents owns, and unique_ptr needs it complete to delete it.
UIPackage::UIPackage() = default;
UIPackage::~UIPackage() = default;

// The one bundle takes both roles; a null one is caught in Add.
UIPackage* UIPackage::AddPackage(const std::shared_ptr<AssetBundle>& pBundle) { return Add(pBundle, pBundle); }

UIPackage* UIPackage::AddPackage(const std::shared_ptr<AssetBundle>& pDescBundle,
                                 const std::shared_ptr<AssetBundle>& pResBundle) {
    // Add tests only the description bundle, so a missing texture bundle has to be stopped here.
    if (!pResBundle) {
        Debug::LogError("UI package cannot be added: no texture bundle");
        return nullptr;
    }
    return Add(pDescBundle, pResBundle);
}

UIPackage* UIPackage::AddPackageFromResource(const std::string& strResourcePath) {
    const auto pAsset = Resources::Load<UIPackageAsset>(strResourcePath);
    if (!pAsset) {
        Debug::LogError("UI package cannot be added: no built-in resource " + strResourcePath);
        return nullptr;
    }
    // Packed into an in-memory bundle so that it is held and removed like any other package.
    // Added already: that package, without opening its bundle a second time.
    const std::string strBundle = "resources/" + strResourcePath;
    // The match is on the bundle name, since the package name is not known until the description
    // is parsed. The path Menu/Main, for example, is looked up as resources/Menu/Main.
    for (const auto& p : Packages()) {
        if (p->m_pDescBundle && p->m_pDescBundle->name() == strBundle) return p.get();
    }
    BundleWriter writer(strBundle);
    // The asset keeps its own name, which Add uses for the package when the description gives
    // none.
    writer.Add(pAsset->name(), AssetType::UIPackage, pAsset->bytes());
    const std::shared_ptr<AssetBundle> pBundle = AssetBundle::LoadFromMemory(writer.Build());
    UIPackage* pPackage = Add(pBundle, pBundle);
    // Refused, or the package was already there: nobody else would ever close this bundle.
    if (pBundle && (!pPackage || pPackage->m_pDescBundle != pBundle)) pBundle->Unload(true);
    return pPackage;
}

// Everything that can refuse the package runs before it is created, so a null return leaves the
// list unchanged and keeps no share in the bundles. When the name is taken, the existing package
// is returned; AddPackageFromResource tells it from a new one by comparing m_pDescBundle.
UIPackage* UIPackage::Add(const std::shared_ptr<AssetBundle>& pDesc, const std::shared_ptr<AssetBundle>& pRes) {
    if (!pDesc || pDesc->IsUnloaded()) {
        Debug::LogError("UI package cannot be added: no description bundle");
        return nullptr;
    }
    std::shared_ptr<UIPackageAsset> pAsset;
    // Takes the first asset that loads as a UIPackageAsset, in the order the bundle lists them;
    // later ones are not looked at.
    for (const std::string& strAsset : pDesc->GetAllAssetNames()) {
        if ((pAsset = pDesc->LoadAsset<UIPackageAsset>(strAsset))) break;
    }
    if (!pAsset) {
        Debug::LogError("UI package bundle " + pDesc->name() + " holds no uipackage asset");
        return nullptr;
    }
    const std::vector<uint8_t>& bytes = pAsset->bytes();
    // With exceptions off, malformed text comes back as a discarded value, which the next test
    // turns into a log line and a null return.
    Json desc = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (desc.is_discarded() || !desc.is_object()) {
        Debug::LogError("UI package " + pAsset->name() + " of bundle " + pDesc->name() + " is not a JSON object");
        return nullptr;
    }
    std::string strName = pAsset->name();
    // An absent name leaves the asset's name in use, but one that is present and empty, or not a
    // string, refuses the package.
    if (auto it = desc.find("name"); it != desc.end()) {
        if (!it->is_string() || it->get<std::string>().empty()) {
            Debug::LogError("UI package of bundle " + pDesc->name() + " has a bad name");
            return nullptr;
        }
        strName = it->get<std::string>();
    }
    auto itComps = desc.find("components");
    if (itComps == desc.end() || !itComps->is_array()) {
        Debug::LogError("UI package " + strName + " has no component list");
        return nullptr;
    }
    // Depth starts again at 0 for each template, so the nesting limit applies within one template.
    // An empty list passes and gives a package with no templates.
    for (const Json& node : *itComps) {
        std::string strError;
        if (!ValidateNode(node, 0, strError)) {
            Debug::LogError("UI package " + strName + " refused: " + strError);
            return nullptr;
        }
    }
    // This comes after validation, so a broken description gives null even when its name is
    // already taken.
    if (UIPackage* pOld = GetByName(strName)) {
        Debug::LogWarning("UI package " + strName + " is already added");
        return pOld;
    }
    std::unique_ptr<UIPackage> pPkg(new UIPackage());
    pPkg->m_strName = std::move(strName);
    // The array is moved out of desc, which is not read again; the rest of the description is
    // dropped on return.
    pPkg->m_pComponents = std::make_unique<Json>(std::move(*itComps));
    pPkg->m_pDescBundle = pDesc;
    pPkg->m_pResBundle = pRes;
    Packages().push_back(std::move(pPkg));
    return Packages().back().get();
}

// Add keeps the names unique, so the first match is the only one.
UIPackage* UIPackage::GetByName(std::string_view strName) {
    for (const auto& p : Packages()) {
        if (p->m_strName == strName) return p.get();
    }
    return nullptr;
}

bool UIPackage::RemovePackage(std::string_view strName) {
    auto& lst = Packages();
    auto it = std::find_if(lst.begin(), lst.end(), [strName](const auto& p) { return p->m_strName == strName; });
    if (it == lst.end()) return false;
    // Taken out of the list before its bundles are unloaded, so a lookup made meanwhile no longer
    // finds it. The package is destroyed on return, and raw pointers to it dangle from then on.
    std::unique_ptr<UIPackage> pPkg = std::move(*it);
    lst.erase(it);
    // Objects already created keep the textures they show: Unload(false) leaves assets alive.
    if (pPkg->m_pResBundle && pPkg->m_pResBundle != pPkg->m_pDescBundle) pPkg->m_pResBundle->Unload(false);
    if (pPkg->m_pDescBundle) pPkg->m_pDescBundle->Unload(false);
    return true;
}

void UIPackage::RemoveAllPackages() {
    // Walks a copy of the names, because each removal erases from the package list itself.
    for (const std::string& strName : PackageNames()) RemovePackage(strName);
}

std::vector<std::string> UIPackage::PackageNames() {
    std::vector<std::string> lst;
    for (const auto& p : Packages()) lst.push_back(p->m_strName);
    return lst;
}

std::shared_ptr<GObject> UIPackage::CreateObject(std::string_view strPackage, std::string_view strComponent) {
    UIPackage* pPkg = GetByName(strPackage);
    if (!pPkg) {
        Debug::LogError("UI package " + std::string(strPackage) + " is not added");
        return nullptr;
    }
    return pPkg->CreateObject(strComponent);
}

std::shared_ptr<GObject> UIPackage::CreateObject(std::string_view strComponent) const {
    // Only the top-level templates are searched, not the nodes inside them. If two share a name,
    // the first is built.
    for (const Json& node : *m_pComponents) {
        if (node["name"].get_ref<const std::string&>() == strComponent) return Build(node);
    }
    Debug::LogError("UI package " + m_strName + " has no component " + std::string(strComponent));
    return nullptr;
}

std::vector<std::string> UIPackage::ComponentNames() const {
    std::vector<std::string> lst;
    for (const Json& node : *m_pComponents) lst.push_back(node["name"].get<std::string>());
    return lst;
}

std::shared_ptr<Texture2D> UIPackage::GetTexture(std::string_view strName) const {
    // The texture bundle is asked first and the description bundle is the fallback. With a single
    // bundle both entries are the same one. An unloaded bundle is skipped, not treated as an
    // error.
    for (const auto& pBundle : {m_pResBundle, m_pDescBundle}) {
        if (!pBundle || pBundle->IsUnloaded()) continue;
        if (auto pTex = pBundle->LoadAsset<Texture2D>(strName)) return pTex;
    }
    return nullptr;
}

// Makes the object for one node and, by recursion, its subtree. Each branch sets what only its
// type has; position, size and visibility follow for all types, then controllers and children, and
// a loader's options last.
std::shared_ptr<GObject> UIPackage::Build(const Json& node) const {
    const std::string strName = node["name"].get<std::string>();
    const std::string strType = node.value("type", std::string("component"));
    std::shared_ptr<GObject> pObj;
    std::shared_ptr<GLoader> pLoader;
    if (strType == "component") {
        pObj = std::make_shared<GComponent>(strName);
    } else if (strType == "button") {
        auto pButton = std::make_shared<GButton>(strName);
        pButton->SetTitle(NodeText(node));
        pObj = pButton;
    } else if (strType == "text") {
        auto pText = std::make_shared<GTextField>(strName);
        pText->SetText(NodeText(node));
        if (auto it = node.find("font"); it != node.end()) pText->SetFont(it->get<std::string>());
        pObj = pText;
    } else if (strType == "loader") {
        // The factory may hand back a subclass and takes no name, so the name is set afterwards.
        // pLoader keeps the typed pointer for the options at the end.
        pLoader = UIObjectFactory::NewLoader();
        pLoader->SetName(strName);
        pObj = pLoader;
    } else if (strType == "graph") {
        pObj = std::make_shared<GGraph>(strName);
    } else {
        auto pImage = std::make_shared<GImage>(strName);
        if (auto it = node.find("texture"); it != node.end()) {
            // A missing texture does not fail the build: the image is still made, placed and
            // sized, only without a texture from here.
            if (auto pTex = GetTexture(it->get<std::string>())) {
                pImage->image()->SetTexture(std::make_shared<NTexture>(std::move(pTex)));
            } else {
                Debug::LogWarning("UI package " + m_strName + ": image " + strName + " has no texture " +
                                  it->get<std::string>());
            }
        }
        pObj = pImage;
    }
    // Absent numbers become 0, so a node without width and height gets the size 0 by 0.
    pObj->SetXY(node.value("x", 0.f), node.value("y", 0.f));
    pObj->SetSize(node.value("width", 0.f), node.value("height", 0.f));
    pObj->SetVisible(node.value("visible", true));
    // Validation checks controllers on a node of any type, but they are attached only when the
    // object is a GComponent.
    if (auto* pComp = dynamic_cast<GComponent*>(pObj.get())) {
        if (auto it = node.find("controllers"); it != node.end()) {
            for (const Json& c : *it) {
                std::vector<std::string> lstPages;
                const Json& pages = c["pages"];
                if (pages.is_array()) {
                    for (const Json& p : pages) lstPages.push_back(p.get<std::string>());
                } else {
                    // A number gives that many unnamed pages: 3 makes three empty strings.
                    // Validation held it to 1..64, so the cast cannot wrap.
                    lstPages.resize(static_cast<size_t>(pages.get<int64_t>()));
                }
                pComp->AddController(std::make_shared<Controller>(c["name"].get<std::string>(), std::move(lstPages),
                                                                  c.value("selected", 0)));
            }
        }
        if (auto it = node.find("children"); it != node.end()) {
            // Children are added in list order. Each is complete before it joins its parent, so a
            // nested loader has its url set, and may have started loading, while it still has no
            // parent.
            for (const Json& child : *it) pComp->AddChild(Build(child));
        }
    }
    if (pLoader) {
        // Options first: the url may start the load at once.
        pLoader->syncLoad = node.value("syncLoad", false);
        pLoader->priority = node.value("priority", false);
        pLoader->fixMode = node.value("fixMode", false);
        pLoader->save = node.value("save", false);
        pLoader->SetAutoSize(node.value("autoSize", false));
        if (auto it = node.find("url"); it != node.end()) pLoader->SetUrl(it->get<std::string>());
    }
    return pObj;
}

// -- UIObjectFactory --

void UIObjectFactory::SetLoaderExtension(LoaderCreator fnCreator) { LoaderCreatorSlot() = std::move(fnCreator); }
// True for any registered creator, even one that returns null when called.
bool UIObjectFactory::hasLoaderExtension() { return static_cast<bool>(LoaderCreatorSlot()); }

std::shared_ptr<GLoader> UIObjectFactory::NewLoader() {
    if (const auto& fn = LoaderCreatorSlot()) {
        // The creator is called once per loader, so a null result affects this loader only and the
        // next one asks again.
        if (std::shared_ptr<GLoader> p = fn()) return p;
        Debug::LogError("UI loader extension made no loader; the plain loader is used");
    }
    return std::make_shared<GLoader>();
}

}  // namespace Platform::UI
