#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Platform {
class AssetBundle;
class Texture2D;
}

namespace Platform::UI {

class GObject;
class GLoader;

// An interface package: named component templates described by a "uipackage" asset, with the
// textures of its images. Added from one bundle (description and textures together) or from a
// pair (the description bundle "<name>_fui" and the texture bundle "<name>_atlas0").
//
// The description is JSON:
//   {"name": "EngineLauncherRes",                 // package name; the asset's name when absent
//    "components": [ NODE, ... ]}                 // the templates CreateObject makes
//   NODE = {"type": "component" | "button" | "text" | "loader" | "graph" | "image",
//           "name": "txtTip", "x": 0, "y": 0, "width": 100, "height": 20, "visible": true,
//           "text": "...", "textId": "id",        // text (and a button's title); textId looks the
//                                                 // text up in the current StringSource first
//           "font": "Baker",                      // text only; UIConfig::defaultFont when absent
//           "url": "ui://Pkg/icon", "syncLoad", "priority", "fixMode", "save", "autoSize",  // loader
//           "texture": "icon",                    // image: a texture of the package's bundles
//           "controllers": [{"name": "ctrlOp", "pages": 2 | ["a", "b"], "selected": 0}],
//           "children": [ NODE, ... ]}            // component and button only
// A description that breaks these rules is refused whole, with one log line.
//
// The toolkit holds each package until RemovePackage, which also unloads the bundles the
// package was added from (a later add must be able to open them again). Main thread only.
class UIPackage {
public:
    // On success the toolkit holds the bundle(s); on failure the caller still does. A name
    // already added returns the package there is (the new bundles stay the caller's).
    static UIPackage* AddPackage(const std::shared_ptr<AssetBundle>& pBundle);
    static UIPackage* AddPackage(const std::shared_ptr<AssetBundle>& pDescBundle,
                                 const std::shared_ptr<AssetBundle>& pResBundle);
    // A package shipped inside the program: the "uipackage" asset registered with the engine's
    // built-in resources under that path ("Manager/UI/EngineLauncherRes"). Null (logged) when
    // nothing usable is registered there.
    static UIPackage* AddPackageFromResource(const std::string& strResourcePath);
    static UIPackage* GetByName(std::string_view strName);  // null when not added
    static bool RemovePackage(std::string_view strName);    // false when not added
    static void RemoveAllPackages();
    static std::vector<std::string> PackageNames();         // in the order added
    // A new object from a template of a package; null (logged) when either is missing.
    static std::shared_ptr<GObject> CreateObject(std::string_view strPackage, std::string_view strComponent);

    const std::string& name() const { return m_strName; }
    std::shared_ptr<GObject> CreateObject(std::string_view strComponent) const;
    std::vector<std::string> ComponentNames() const;
    // A texture of the package's bundles by asset name; null when missing.
    std::shared_ptr<Texture2D> GetTexture(std::string_view strName) const;

    ~UIPackage();
    UIPackage(const UIPackage&) = delete;
    UIPackage& operator=(const UIPackage&) = delete;

private:
    UIPackage();
    static UIPackage* Add(const std::shared_ptr<AssetBundle>& pDesc, const std::shared_ptr<AssetBundle>& pRes);
    std::shared_ptr<GObject> Build(const nlohmann::json& node) const;

    std::string m_strName;
    std::unique_ptr<nlohmann::json> m_pComponents;   // validated description array
    std::shared_ptr<AssetBundle> m_pDescBundle;
    std::shared_ptr<AssetBundle> m_pResBundle;        // same as m_pDescBundle for a single bundle
};

// How the toolkit makes its objects. The program registers its loader class here, and every
// loader of every package created afterwards is made by that factory.
class UIObjectFactory {
public:
    using LoaderCreator = std::function<std::shared_ptr<GLoader>()>;
    static void SetLoaderExtension(LoaderCreator fnCreator);  // null restores the plain loader
    static bool hasLoaderExtension();
    static std::shared_ptr<GLoader> NewLoader();  // the plain loader when the creator returns null
};

}  // namespace Platform::UI
