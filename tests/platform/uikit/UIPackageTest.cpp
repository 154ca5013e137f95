/*
 * Builds UI packages from JSON descriptions wrapped in in-memory bundles, then checks the object
 * trees made from them and what happens to the bundles. AddPackage parses a description and files
 * the package in a static registry under its name; CreateObject looks it up there and builds a new
 * tree. Registry, default font, string source and built-in resources are process-wide, so a test
 * that changes them relies on the fixture's reset or puts them back itself. Ownership is the other
 * thread: a package that was added closes its bundles on removal, while a refused bundle stays
 * open with the caller.
 */
#include <gtest/gtest.h>

#include "platform/engine/Asset.h"
#include "platform/engine/Resources.h"
#include "support/LogCapture.h"
#include "UikitFixture.h"

using namespace Platform::UI;
using Platform::AssetBundle;
using Platform::BundleWriter;
using UikitTest::UikitFixture;

namespace {

// A launch-screen-like package: a view with a tip line, a loading controller and a tip window
// whose message sits in a nested component of the same name.
const char* const kLaunchDesc = R"({
  "name": "EngineLauncherRes",
  "components": [
    {"name": "Main", "width": 1280, "height": 720,
     "controllers": [{"name": "ctrlLoading", "pages": 2}],
     "children": [
       {"type": "text", "name": "txtTip", "text": "loading", "y": 680, "width": 600, "height": 30},
       {"name": "tipWindow", "visible": false,
        "controllers": [{"name": "ctrlOp", "pages": ["one", "two"], "selected": 1}, {"name": "ctrlClose", "pages": 2}],
        "children": [
          {"type": "text", "name": "title"},
          {"name": "content", "width": 400, "height": 200,
           "children": [{"type": "text", "name": "content", "height": 40}]},
          {"type": "button", "name": "btnOk", "text": "OK"},
          {"type": "image", "name": "bg", "texture": "window_bg"}
        ]}
     ]},
    {"name": "Other", "type": "graph", "width": 10, "height": 20}
  ]})";

// Adds nothing to the fixture; it only gives gtest the suite name. The second unnamed namespace
// further down is the same one within this source file, so its test can use this type too.
struct UIPackageTest : UikitFixture {};

// Follows one package through its whole life: add, look up, create, remove, and add again.
TEST_F(UIPackageTest, AddFromOneBundleFindCreateAndRemove) {
    // The bundle name is lower case while the description says EngineLauncherRes, so the lookups
    // below show that the registry goes by the description. PackageBundle uses the one size for
    // both sides, giving a 32 by 32 texture.
    auto pBundle = PackageBundle("enginelauncherres", kLaunchDesc, {{"window_bg", 32}});
    ASSERT_TRUE(pBundle);
    // The raw pointer is used only up to RemovePackage; the later checks go through the name, the
    // bundle or objects already made.
    UIPackage* pPkg = UIPackage::AddPackage(pBundle);
    ASSERT_NE(pPkg, nullptr);
    EXPECT_EQ(pPkg->name(), "EngineLauncherRes");
    EXPECT_EQ(UIPackage::GetByName("EngineLauncherRes"), pPkg);
    EXPECT_EQ(UIPackage::GetByName("enginelauncherres"), nullptr);  // package names are exact
    EXPECT_EQ(UIPackage::PackageNames(), std::vector<std::string>{"EngineLauncherRes"});
    EXPECT_EQ(pPkg->ComponentNames(), (std::vector<std::string>{"Main", "Other"}));

    // Main has no type in the description, so the cast also checks that such a node is built as a
    // GComponent.
    auto pView = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("EngineLauncherRes", "Main"));
    ASSERT_TRUE(pView);
    EXPECT_EQ(pView->width(), 1280.f);
    auto pTip = pView->GetChild<GTextField>("txtTip");
    ASSERT_TRUE(pTip);
    EXPECT_EQ(pTip->text(), "loading");
    EXPECT_EQ(pTip->y(), 680.f);
    auto pWindow = pView->GetChild<GComponent>("tipWindow");
    ASSERT_TRUE(pWindow);
    EXPECT_FALSE(pWindow->visible());
    ASSERT_NE(pWindow->GetController("ctrlOp"), nullptr);
    // Page indexes start at zero: "selected": 1 over the pages "one" and "two" gives index 1 and
    // page "two".
    EXPECT_EQ(pWindow->GetController("ctrlOp")->selectedIndex(), 1);
    EXPECT_EQ(pWindow->GetController("ctrlOp")->selectedPage(), "two");
    // Here pages is a plain number instead of a list of names, and 2 means two pages.
    EXPECT_EQ(pWindow->GetController("ctrlClose")->pageCount(), 2);
    auto pOk = pWindow->GetChild<GButton>("btnOk");
    ASSERT_TRUE(pOk);
    // A button's "text" in the description ends up as its title, not as a text field child.
    EXPECT_EQ(pOk->title(), "OK");
    auto pBg = pWindow->GetChild<GImage>("bg");
    ASSERT_TRUE(pBg);
    // The description holds only the name window_bg; the texture itself comes from the bundle the
    // package was added from.
    ASSERT_TRUE(pBg->image()->texture());
    EXPECT_EQ(pBg->image()->texture()->width(), 32);

    // Each creation is a fresh tree: changing one view leaves the next untouched.
    pTip->SetText("changed");
    auto pView2 = std::dynamic_pointer_cast<GComponent>(pPkg->CreateObject("Main"));
    ASSERT_TRUE(pView2);
    EXPECT_EQ(pView2->GetChild<GTextField>("txtTip")->text(), "loading");

    // A component in the list need not be a container: Other has the type graph, so the object
    // created is the graph itself.
    auto pGraph = std::dynamic_pointer_cast<GGraph>(pPkg->CreateObject("Other"));
    ASSERT_TRUE(pGraph);
    EXPECT_EQ(pGraph->height(), 20.f);

    // The result tells whether a package was there to remove: true the first time, false for the
    // repeated call below.
    EXPECT_TRUE(UIPackage::RemovePackage("EngineLauncherRes"));
    EXPECT_EQ(UIPackage::GetByName("EngineLauncherRes"), nullptr);
    EXPECT_FALSE(UIPackage::RemovePackage("EngineLauncherRes"));
    // By adding the package the caller handed the bundle over, so the removal closes it without a
    // call to Unload here.
    EXPECT_TRUE(pBundle->IsUnloaded());
    // A view made before the removal keeps what it shows.
    EXPECT_TRUE(pBg->image()->texture()->nativeTexture());
    // The bundle must therefore be closed without destroying the assets already loaded from it, or
    // views still on screen would lose their pictures.
    EXPECT_FALSE(pBg->image()->texture()->nativeTexture()->IsDestroyed());

    // The bundle was let go, so the same package can be opened and added again (strict mode
    // refuses a second open of a bundle that is still open).
    auto pAgain = PackageBundle("enginelauncherres", kLaunchDesc);
    // This bundle carries no window_bg, yet the package is added: a texture that cannot be found
    // does not stop AddPackage and comes up only when an object using it is created.
    ASSERT_TRUE(pAgain);
    EXPECT_NE(UIPackage::AddPackage(pAgain), nullptr);
}

// Splits a package over two bundles: the description in one, the textures it names in the other.
TEST_F(UIPackageTest, AddFromDescriptionAndTextureBundlePair) {
    const char* strDesc = R"({"name": "Common", "components": [
        {"name": "Icon", "children": [{"type": "image", "name": "pic", "texture": "atlas_icon"},
                                      {"type": "loader", "name": "ld", "url": "ui://Common/atlas_icon"}]}]})";
    // Without a texture list PackageBundle writes the description alone, so atlas_icon can only be
    // found through the second bundle.
    auto pDesc = PackageBundle("common_fui", strDesc);
    BundleWriter atlas("common_atlas0");
    atlas.AddTexture("atlas_icon", 64, 64);
    auto pAtlas = AssetBundle::LoadFromMemory(atlas.Build());
    ASSERT_TRUE(pDesc && pAtlas);

    // This overload takes over both bundles; the end of the test checks that one removal closes
    // the two of them.
    UIPackage* pPkg = UIPackage::AddPackage(pDesc, pAtlas);
    ASSERT_NE(pPkg, nullptr);
    EXPECT_EQ(pPkg->GetTexture("atlas_icon")->width(), 64);
    // An unknown texture name gives null rather than a placeholder, so callers must check before
    // using the result.
    EXPECT_EQ(pPkg->GetTexture("missing"), nullptr);
    auto pIcon = std::dynamic_pointer_cast<GComponent>(pPkg->CreateObject("Icon"));
    ASSERT_TRUE(pIcon);
    EXPECT_EQ(pIcon->GetChild<GImage>("pic")->image()->texture()->height(), 64);
    auto pLoader = pIcon->GetChild<GLoader>("ld");
    ASSERT_TRUE(pLoader);
    EXPECT_EQ(pLoader->state(), GLoader::State::Loaded);
    ASSERT_TRUE(pLoader->texture());
    EXPECT_EQ(pLoader->texture()->width(), 64);

    UIPackage::RemovePackage("Common");
    EXPECT_TRUE(pDesc->IsUnloaded());
    EXPECT_TRUE(pAtlas->IsUnloaded());
}

// PackageBundle stores the description under the asset name "package". With no "name" key that
// becomes the package's name, not the bundle name "nameless". An empty name is a different case
// and is refused, as the table of malformed descriptions shows.
TEST_F(UIPackageTest, PackageNameFallsBackToTheAssetName) {
    auto pBundle = PackageBundle("nameless", R"({"components": [{"name": "A"}]})");
    UIPackage* pPkg = UIPackage::AddPackage(pBundle);
    ASSERT_NE(pPkg, nullptr);
    EXPECT_EQ(pPkg->name(), "package");
}

// Two descriptions both claim the name P but differ in their component, A against B, so the
// component list tells which one won.
TEST_F(UIPackageTest, SecondAddOfANameKeepsTheFirstPackage) {
    UIPackage* pFirst = UIPackage::AddPackage(PackageBundle("first", R"({"name": "P", "components": [{"name": "A"}]})"));
    auto pSecondBundle = PackageBundle("second", R"({"name": "P", "components": [{"name": "B"}]})");
    ASSERT_NE(pFirst, nullptr);
    // The call returns the package already there, not null, so a non-null result does not prove
    // that this bundle was taken. Component B is nowhere to be found afterwards.
    EXPECT_EQ(UIPackage::AddPackage(pSecondBundle), pFirst);
    EXPECT_EQ(UIPackage::PackageNames().size(), 1u);
    EXPECT_EQ(pFirst->ComponentNames(), std::vector<std::string>{"A"});
    UIPackage::RemovePackage("P");
    EXPECT_FALSE(pSecondBundle->IsUnloaded());  // never the package's: the caller still owns it
}

// Every description here breaks one rule, and AddPackage must then return null, log the reason as
// an error and leave the registry empty.
TEST_F(UIPackageTest, MalformedDescriptionsAreRefusedWhole) {
    std::string strDeep = R"({"name": "d0"})";
    // Wraps d0 in 40 parents, with d40 outermost, which makes a chain of 41 nodes. The JSON itself
    // is well formed, so only its depth can get it refused.
    for (int i = 1; i <= 40; ++i) strDeep = R"({"name": "d)" + std::to_string(i) + R"(", "children": [)" + strDeep + "]}";
    // strDesc is a std::string and not a plain pointer because the last case is put together at
    // run time; strLog is a piece of the error that must appear.
    struct Case { const char* strName; std::string strDesc; const char* strLog; };
    // Some entries sit close to input that is accepted. A missing package name is fine but an
    // empty one is not, and a text may not have "children" even when the list is empty. "bad child
    // deep down" hides its fault three levels in, so the whole tree has to be checked before
    // anything is added.
    const Case kCases[] = {
        {"not JSON", "{\"components\": [", "not a JSON object"},
        {"JSON array", "[]", "not a JSON object"},
        {"no components", R"({"name": "P"})", "no component list"},
        {"components not a list", R"({"name": "P", "components": {}})", "no component list"},
        {"empty package name", R"({"name": "", "components": []})", "bad name"},
        {"node without name", R"({"name": "P", "components": [{"type": "text"}]})", "has no name"},
        {"unknown type", R"({"name": "P", "components": [{"name": "A", "type": "slider"}]})", "unknown type"},
        {"children under a text", R"({"name": "P", "components": [{"name": "A", "type": "text", "children": []}]})", "cannot have children"},
        {"bad child deep down", R"({"name": "P", "components": [{"name": "A", "children": [{"name": "B", "children": [{"name": 5}]}]}]})", "has no name"},
        {"width as text", R"({"name": "P", "components": [{"name": "A", "width": "10"}]})", "not a number"},
        {"visible as number", R"({"name": "P", "components": [{"name": "A", "visible": 1}]})", "not a bool"},
        {"no pages", R"({"name": "P", "components": [{"name": "A", "controllers": [{"name": "c", "pages": 0}]}]})", "pages"},
        {"page names not texts", R"({"name": "P", "components": [{"name": "A", "controllers": [{"name": "c", "pages": [1]}]}]})", "pages"},
        {"controller without name", R"({"name": "P", "components": [{"name": "A", "controllers": [{"pages": 2}]}]})", "controller has no name"},
        {"nested too deep", R"({"name": "P", "components": [)" + strDeep + "]}", "deeper"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // A fresh capture for each case, so that a message left by an earlier one, such as the
        // repeated "has no name", cannot satisfy this check.
        TestSupport::LogCapture log;
        auto pBundle = PackageBundle("bad", c.strDesc);
        ASSERT_TRUE(pBundle);
        EXPECT_EQ(UIPackage::AddPackage(pBundle), nullptr);
        EXPECT_TRUE(log.Contains(c.strLog, Platform::ILogSink::Error));
        EXPECT_TRUE(UIPackage::PackageNames().empty());
        EXPECT_FALSE(pBundle->IsUnloaded());  // a refused bundle stays the caller's
        // The next case opens a bundle called "bad" again, so this one has to be closed first.
        pBundle->Unload(true);
    }
}

// The faults here lie in the bundle arguments rather than in a description, and each must give
// null and add nothing.
TEST_F(UIPackageTest, BundlesThatCannotServeAsPackages) {
    TestSupport::LogCapture log;
    BundleWriter writer("plain");
    // A valid, open bundle whose only asset is a text, so the search for a uipackage asset comes
    // up empty.
    writer.AddText("readme", "hello");
    auto pPlain = AssetBundle::LoadFromMemory(writer.Build());
    ASSERT_TRUE(pPlain);
    EXPECT_EQ(UIPackage::AddPackage(pPlain), nullptr);
    EXPECT_TRUE(log.Contains("holds no uipackage asset"));
    EXPECT_EQ(UIPackage::AddPackage(nullptr), nullptr);
    // The description is good and would be accepted alone; passing null as the texture bundle is
    // enough for the two-bundle overload to refuse.
    EXPECT_EQ(UIPackage::AddPackage(PackageBundle("desc_only", R"({"name": "P", "components": []})"), nullptr), nullptr);
    pPlain->Unload(false);
    // The same bundle after it was closed: again null, and the empty registry below covers all the
    // calls of this test.
    EXPECT_EQ(UIPackage::AddPackage(pPlain), nullptr);
    EXPECT_TRUE(UIPackage::PackageNames().empty());
}

TEST_F(UIPackageTest, CreateObjectOfMissingPackageOrComponentIsLogged) {
    ASSERT_NE(UIPackage::AddPackage(PackageBundle("p", R"({"name": "P", "components": [{"name": "A"}]})")), nullptr);
    // Capturing starts after the package was added, so the messages checked below come from
    // CreateObject.
    TestSupport::LogCapture log;
    EXPECT_EQ(UIPackage::CreateObject("Nope", "A"), nullptr);
    EXPECT_TRUE(log.Contains("UI package Nope is not added"));
    EXPECT_EQ(UIPackage::CreateObject("P", "B"), nullptr);
    // The two failures have different messages: the first names a package that was not added, this
    // one a component missing from a package that was.
    EXPECT_TRUE(log.Contains("has no component B"));
    EXPECT_NE(UIPackage::CreateObject("P", "A"), nullptr);
}

// A missing texture is not fatal to creation, unlike a malformed description, which is refused on
// adding.
TEST_F(UIPackageTest, ImageWithAMissingTextureIsMadeEmptyAndWarned) {
    ASSERT_NE(UIPackage::AddPackage(PackageBundle("p", R"({"name": "P", "components": [{"name": "I", "type": "image", "texture": "gone"}]})")), nullptr);
    TestSupport::LogCapture log;
    // The image is the root component here, and it is still created with the right type; only its
    // texture stays null, with a warning that names it.
    auto pImage = std::dynamic_pointer_cast<GImage>(UIPackage::CreateObject("P", "I"));
    ASSERT_TRUE(pImage);
    EXPECT_EQ(pImage->image()->texture(), nullptr);
    EXPECT_TRUE(log.Contains("has no texture gone", Platform::ILogSink::Warning));
}

TEST_F(UIPackageTest, TextIdsComeFromTheCurrentStringSource) {
    // Three nodes for three outcomes: an id the source knows, an id it lacks, and an id on a
    // button, where the result goes to the title.
    ASSERT_NE(UIPackage::AddPackage(PackageBundle("p", R"({"name": "P", "components": [
        {"name": "V", "children": [{"type": "text", "name": "known", "text": "fallback", "textId": "hello"},
                                   {"type": "text", "name": "unknown", "text": "fallback", "textId": "nope"},
                                   {"type": "button", "name": "btn", "text": "Ok", "textId": "ok"}]}]})")), nullptr);
    StringSource strings;
    ASSERT_TRUE(strings.LoadFromXml(R"(<resources><string name="hello">Bonjour</string><string name="ok">D'accord</string></resources>)"));

    auto pBefore = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("P", "V"));
    ASSERT_TRUE(pBefore);
    EXPECT_EQ(pBefore->GetChild<GTextField>("known")->text(), "fallback");  // no source yet

    // Only the address is handed over, so strings must stay alive for as long as objects are
    // created from it. The fixture sets the current source back to null.
    StringSource::SetCurrent(&strings);
    // The package is not added again: ids are looked up on each creation, so the same description
    // now gives other texts.
    auto pView = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("P", "V"));
    ASSERT_TRUE(pView);
    EXPECT_EQ(pView->GetChild<GTextField>("known")->text(), "Bonjour");
    // An id without an entry falls back to the "text" of the node instead of showing an empty
    // string or the id.
    EXPECT_EQ(pView->GetChild<GTextField>("unknown")->text(), "fallback");
    EXPECT_EQ(pView->GetChild<GButton>("btn")->title(), "D'accord");
}

TEST_F(UIPackageTest, TextsWithoutAFontTakeTheDefaultFontAtCreation) {
    ASSERT_NE(UIPackage::AddPackage(PackageBundle("p", R"({"name": "P", "components": [
        {"name": "V", "children": [{"type": "text", "name": "plain"}, {"type": "text", "name": "own", "font": "Mono"}]}]})")), nullptr);
    // The fixture's reset does not touch the default font, so the old value is kept here and put
    // back at the end for the tests that follow.
    const std::string strOld = UIConfig::defaultFont;
    UIConfig::defaultFont = "Baker";
    auto pView = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("P", "V"));
    // Changed between creation and the checks on purpose: a text that read the default late would
    // report "Later" instead of "Baker".
    UIConfig::defaultFont = "Later";
    ASSERT_TRUE(pView);
    EXPECT_EQ(pView->GetChild<GTextField>("plain")->font(), "Baker");  // fixed when made
    EXPECT_EQ(pView->GetChild<GTextField>("own")->font(), "Mono");
    UIConfig::defaultFont = strOld;
}

}  // namespace

namespace {

// A package built into the program: added from the engine's built-in resources, removed, and
// added again (its in-memory bundle is closed with the package, so a device's strict second
// open never trips); an unregistered path or a broken description adds nothing.
TEST_F(UIPackageTest, PackageFromABuiltInResource) {
    // With strict mode on, opening a bundle that is still open is refused and counted, which is
    // what the zero refusals checked after the loop rely on.
    Platform::AssetBundle::SetStrictMode(true);
    const std::string strDesc = kLaunchDesc;
    // Only the description is registered, as raw bytes and without textures or a bundle;
    // AddPackageFromResource needs nothing more than the path.
    Platform::Resources::Register("Manager/UI/EngineLauncherRes",
                                  std::make_shared<Platform::UIPackageAsset>("EngineLauncherRes",
                                                                             std::vector<uint8_t>(strDesc.begin(), strDesc.end())));
    // The first round alone would not show whether the removal closed everything; the second has
    // to open the same package again.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        UIPackage* pPackage = UIPackage::AddPackageFromResource("Manager/UI/EngineLauncherRes");
        ASSERT_NE(pPackage, nullptr);
        EXPECT_EQ(UIPackage::AddPackageFromResource("Manager/UI/EngineLauncherRes"), pPackage) << "once added, the same package";
        auto pView = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject("EngineLauncherRes", "Main"));
        ASSERT_NE(pView, nullptr);
        // The dotted path goes down one child name at a time: the window, its content component,
        // then the text of the same name inside it.
        EXPECT_NE(pView->GetChildByPath("tipWindow.content.content"), nullptr);
        EXPECT_TRUE(UIPackage::RemovePackage("EngineLauncherRes"));
    }
    EXPECT_EQ(Platform::AssetBundle::StrictRefusalCount(), 0);

    TestSupport::LogCapture log;
    EXPECT_EQ(UIPackage::AddPackageFromResource("Manager/UI/Nothing"), nullptr);
    EXPECT_TRUE(log.Contains("no built-in resource Manager/UI/Nothing"));
    // "[1]" is valid JSON but an array, so the resource is found and it is the description that
    // gets refused.
    const std::string strBroken = "[1]";
    Platform::Resources::Register("Manager/UI/Broken", std::make_shared<Platform::UIPackageAsset>(
                                                           "Broken", std::vector<uint8_t>(strBroken.begin(), strBroken.end())));
    EXPECT_EQ(UIPackage::AddPackageFromResource("Manager/UI/Broken"), nullptr);
    EXPECT_TRUE(UIPackage::PackageNames().empty());
    // The fixture's reset leaves registered resources alone, so they are dropped here or later
    // tests could still find these paths.
    Platform::Resources::Clear();
}

}  // namespace
