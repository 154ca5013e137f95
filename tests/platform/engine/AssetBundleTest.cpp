/*
 * Builds bundle images with BundleWriter, opens them from memory or from files, and checks what
 * comes out: assets by name, prefabs, shaders, materials, manifests and package requests. Open
 * bundles and their counters, strict mode and the shader registry are static state, so the fixture
 * closes, zeroes and resets before each test. Asynchronous requests finish only as FrameDriver
 * runs frames. Bad images give a null bundle and a logged error, while a bad payload in a readable
 * bundle gives a null asset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/PackageRequest.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace Platform;

namespace {

class AssetBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameDriver::ResetForTest();
        // Bundles are closed before the counters are zeroed, so nothing the closing may count
        // shows in a test. Strict mode is set each time because one test leaves it off.
        AssetBundle::UnloadAll(false);
        AssetBundle::ResetCountersForTest();
        AssetBundle::SetStrictMode(true);
    }
    void TearDown() override {
        AssetBundle::UnloadAll(false);
        FrameDriver::ResetForTest();
    }
    // Each call gives the same bundle name, "hero.bin", which is what the strict-mode test needs
    // to provoke a second open. The five assets are the five that LoadAllAssets must return.
    std::vector<uint8_t> Sample() {
        return BundleWriter("hero.bin")
            .AddText("Notes", "hello")
            .AddBytes("data.bytes", {0, 1, 2})
            .AddTexture("Icon", 64, 32)
            .AddShader("Map/Arrow")
            .AddPrefab("Hero", R"({"name":"Hero","position":[1,2,3],"components":[{"type":"Animator","speed":2}],
                                   "children":[{"name":"Body","euler":[0,90,0]}]})")
            .Build();
    }
};

TEST_F(AssetBundleTest, AssetsByNameCaseInsensitiveAndByStem) {
    auto p = AssetBundle::LoadFromMemory(Sample());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name(), "hero.bin");
    auto pText = p->LoadAsset<TextAsset>("NOTES");
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->text(), "hello");
    EXPECT_EQ(p->LoadAsset("notes"), pText);  // the same object each time
    // The stem is enough: "data" finds "data.bytes", and further down "arrow" finds the shader
    // "Map/Arrow".
    auto pBytes = p->LoadAsset<TextAsset>("data");
    ASSERT_NE(pBytes, nullptr);
    EXPECT_EQ(pBytes->bytes(), (std::vector<uint8_t>{0, 1, 2}));
    auto pTex = p->LoadAsset<Texture2D>("icon");
    ASSERT_NE(pTex, nullptr);
    EXPECT_EQ(pTex->width(), 64);
    EXPECT_EQ(p->LoadAsset("missing"), nullptr);
    EXPECT_EQ(p->LoadAllAssets().size(), 5u);
}

TEST_F(AssetBundleTest, PrefabBuildsTemplateWithRecordsAndChildren) {
    auto p = AssetBundle::LoadFromMemory(Sample());
    auto pPrefab = p->LoadAsset<PrefabAsset>("Hero");
    ASSERT_NE(pPrefab, nullptr);
    // The prefab's root is a template outside the scene; only Instantiate makes an object that
    // lives in it.
    EXPECT_FALSE(pPrefab->root()->IsInScene());
    auto* pRec = pPrefab->root()->GetComponent<ComponentRecord>();
    ASSERT_NE(pRec, nullptr);
    // The component described in the JSON comes as a ComponentRecord that holds its type name, so
    // it is looked up as a record and not as an Animator.
    EXPECT_EQ(pRec->recordType(), "Animator");
    SceneObject* pObj = SceneObject::Instantiate(*pPrefab->root());
    EXPECT_EQ(pObj->transform()->position(), Vector3(1, 2, 3));
    ASSERT_NE(pObj->transform()->Find("Body"), nullptr);
    EXPECT_NE(pObj->GetComponent<ComponentRecord>(), nullptr);
}

TEST_F(AssetBundleTest, ShaderAssetsJoinTheRegistryUntilDestroyed) {
    EXPECT_EQ(Shader::Find("Map/Arrow"), nullptr);
    auto p = AssetBundle::LoadFromMemory(Sample());
    auto pShader = p->LoadAsset<Shader>("arrow");
    ASSERT_NE(pShader, nullptr);
    EXPECT_EQ(Shader::Find("Map/Arrow"), pShader);
    // Unload(true) destroys the assets already taken as well. The pointer held here can still be
    // asked whether it is destroyed, but the registry no longer finds the shader, while the
    // fallback stays.
    p->Unload(true);
    EXPECT_TRUE(pShader->IsDestroyed());
    EXPECT_EQ(Shader::Find("Map/Arrow"), nullptr);
    EXPECT_NE(Shader::Fallback(), nullptr);
    EXPECT_EQ(Shader::Find(Shader::kFallbackName), Shader::Fallback());
}

TEST_F(AssetBundleTest, UnloadFalseKeepsTakenAssets) {
    auto p = AssetBundle::LoadFromMemory(Sample());
    auto pText = p->LoadAsset<TextAsset>("Notes");
    p->Unload(false);
    EXPECT_FALSE(pText->IsDestroyed());
    EXPECT_EQ(pText->text(), "hello");
    // The bundle pointer stays usable after the unload, but nothing can be loaded from it, not
    // even an asset it gave out before.
    EXPECT_EQ(p->LoadAsset("Notes"), nullptr);
    EXPECT_EQ(AssetBundle::UnloadCount(), 1);
    p->Unload(false);
    EXPECT_EQ(AssetBundle::UnloadCount(), 1);  // a second unload is nothing
}

TEST_F(AssetBundleTest, StrictModeRefusesSecondOpenOfOpenBundle) {
    TestSupport::LogCapture log;
    auto p = AssetBundle::LoadFromMemory(Sample());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AssetBundle::LoadFromMemory(Sample()), nullptr);
    EXPECT_TRUE(log.Contains("another AssetBundle with the same files is already loaded"));
    p->Unload(false);
    EXPECT_NE(AssetBundle::LoadFromMemory(Sample()), nullptr);
    // Counts the opens that succeeded so far, not the bundles open now: the first, since unloaded,
    // and the one after it make two, and the refused open adds nothing.
    EXPECT_EQ(AssetBundle::OpenCount("hero.bin"), 2);
    AssetBundle::SetStrictMode(false);
    // With strict mode off the same bundle opens again although the previous one was never
    // unloaded.
    EXPECT_NE(AssetBundle::LoadFromMemory(Sample()), nullptr);
}

TEST_F(AssetBundleTest, AsyncOpenCompletesAfterLatency) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(BundleWriter("a.bin").AddText("x", "1").WriteTo(dir.Str() + "/sub/a.bin"));
    // With a latency of 3 the request is still pending after two frames and done in the third. The
    // load of "x" from the opened bundle waits the same way, hence the three fixed frames after
    // it.
    AsyncOperation::SetLatencyFrames(3);
    auto pReq = AssetBundle::LoadFromFileAsync(dir.Str() + "/sub/a.bin");
    for (int i = 0; i < 2; ++i) {
        FrameDriver::Frame(0.016f);
        EXPECT_FALSE(pReq->isDone());
    }
    FrameDriver::Frame(0.016f);
    ASSERT_TRUE(pReq->isDone());
    ASSERT_NE(pReq->assetBundle(), nullptr);
    auto pLoad = pReq->assetBundle()->LoadAssetAsync("x");
    EXPECT_FALSE(pLoad->isDone());
    FrameDriver::RunFixed(3, 0.016f);
    ASSERT_NE(pLoad->asset(), nullptr);
}

TEST_F(AssetBundleTest, AsyncOpenOfMissingFileGivesNoBundle) {
    TestSupport::LogCapture log;
    auto pReq = AssetBundle::LoadFromFileAsync("/nonexistent/x.bin");
    // A failed open still completes, here after one frame, so a caller that waits for isDone()
    // must then check the bundle for null.
    FrameDriver::Frame(0.016f);
    ASSERT_TRUE(pReq->isDone());
    EXPECT_EQ(pReq->assetBundle(), nullptr);
    EXPECT_TRUE(log.Contains("Unable to open archive file"));
}

TEST_F(AssetBundleTest, InPackageBundlePathOpensFromAssetsFolder) {
    TestSupport::TempDir dir;
    Application::SetDataPath(dir.Str());
    ASSERT_TRUE(BundleWriter("m.bin").AddText("x", "1").WriteTo(dir.Str() + "/assets/android/model/m.bin"));
    // What follows the "!" is looked up below the data path, so this opens the file just written
    // to assets/android/model/m.bin.
    EXPECT_NE(AssetBundle::LoadFromFile(dir.Str() + "!assets/android/model/m.bin"), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile(dir.Str() + "!assets/../assets/android/model/m.bin"), nullptr);
}

TEST_F(AssetBundleTest, MalformedImagesAreRefused) {
    // Writes a well-formed frame around any header text and pads the payload with nPayload filler
    // bytes, so each case is wrong only in what it sets out to test.
    auto Image = [](const std::string& strHeader, size_t nPayload) {
        std::vector<uint8_t> v = {'S', 'B', 'F', '1'};
        const uint32_t n = static_cast<uint32_t>(strHeader.size());
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(n >> (8 * i)));
        v.insert(v.end(), strHeader.begin(), strHeader.end());
        v.resize(v.size() + nPayload, 'x');
        return v;
    };
    std::vector<uint8_t> longHeader = Image("{}", 0);
    // Overwrites the low byte of the length: the image now claims a header of 255 bytes while only
    // the two of "{}" follow.
    longHeader[4] = 0xff;
    struct Case { const char* szName; std::vector<uint8_t> bytes; };
    // In "outside payload" the asset would end at 2 + 2 = 4 in a payload of 3 bytes. In "huge
    // offset" the sum of offset and size wraps in 64 bits to 1, which would look as if it fitted,
    // so a check on the plain sum is not enough.
    const Case kCases[] = {
        {"empty", {}},
        {"bad magic", {'S', 'B', 'F', '2', 0, 0, 0, 0}},
        {"header past end", longHeader},
        {"not json", Image("{nope", 0)},
        {"no assets", Image(R"({"bundle":"b"})", 0)},
        {"unknown type", Image(R"({"bundle":"b","assets":[{"name":"a","type":"zip","offset":0,"size":1}]})", 1)},
        {"outside payload", Image(R"({"bundle":"b","assets":[{"name":"a","type":"text","offset":2,"size":2}]})", 3)},
        {"negative size", Image(R"({"bundle":"b","assets":[{"name":"a","type":"text","offset":0,"size":-1}]})", 3)},
        {"huge offset", Image(R"({"bundle":"b","assets":[{"name":"a","type":"text","offset":18446744073709551615,"size":2}]})", 3)},
    };
    TestSupport::LogCapture log;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes), nullptr);
    }
    EXPECT_EQ(AssetBundle::OpenCount(), 0);
    // One error for each refused image, neither a silent refusal nor a second message for the same
    // one.
    EXPECT_EQ(log.Count(ILogSink::Error), std::size(kCases));
}

TEST_F(AssetBundleTest, MalformedAssetPayloadGivesNullAsset) {
    TestSupport::LogCapture log;
    auto p = AssetBundle::LoadFromMemory(BundleWriter("b")
                                             .Add("m", AssetType::Manifest, "[1,2]")
                                             .Add("p", AssetType::Prefab, R"({"children":[{"position":[1]}]})")
                                             .Build());
    // The header is in order, so the bundle opens; the faults, a manifest that is an array and a
    // child position with one number, show only when the asset is asked for.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->LoadAsset("m"), nullptr);
    EXPECT_EQ(p->LoadAsset("p"), nullptr);
    EXPECT_TRUE(log.Contains("is malformed"));
}

TEST_F(AssetBundleTest, ManifestListsAllDependencies) {
    auto p = AssetBundle::LoadFromMemory(
        BundleWriter("model").AddManifest({{"a.bin", {"b.bin", "c.bin"}}, {"b.bin", {}}}).Build());
    auto pManifest = p->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_NE(pManifest, nullptr);
    EXPECT_EQ(pManifest->GetAllDependencies("a.bin"), (std::vector<std::string>{"b.bin", "c.bin"}));
    // A bundle the manifest does not know gives an empty list, the same answer as for one without
    // dependencies.
    EXPECT_TRUE(pManifest->GetAllDependencies("zzz").empty());
}

TEST_F(AssetBundleTest, PackageRequestReadsPackageUrlsOnly) {
    TestSupport::TempDir dir;
    Application::SetDataPath(dir.Str());
    dir.Write("assets/DecompressFile.ver", "dir,a\n");
    auto pOk = PackageRequest::Get("jar:file://" + dir.Str() + "!/assets/DecompressFile.ver");
    auto pMissing = PackageRequest::Get("jar:file://" + dir.Str() + "!/assets/none.txt");
    auto pEscape = PackageRequest::Get("jar:file://" + dir.Str() + "!/assets/../x");
    auto pHttp = PackageRequest::Get("http://127.0.0.1/x");
    // Even a request for a file that exists is not done before a frame has run.
    EXPECT_FALSE(pOk->isDone());
    FrameDriver::Frame(0.016f);
    EXPECT_EQ(pOk->text(), "dir,a\n");
    EXPECT_TRUE(pOk->error().empty());
    // A missing file, a path with ".." and a web address all report through error(); none of them
    // stops the frame or the other requests.
    EXPECT_FALSE(pMissing->error().empty());
    EXPECT_FALSE(pEscape->error().empty());
    EXPECT_FALSE(pHttp->error().empty());
}

}  // namespace

namespace {

// An id can be kept and used again in place of its name, since asking twice gives the same number
// and another name gives a different one.
TEST(ShaderRegistry, PropertyIdsAreStablePerName) {
    const int nColor = Shader::PropertyToID("_Color");
    EXPECT_EQ(Shader::PropertyToID("_Color"), nColor);
    EXPECT_NE(Shader::PropertyToID("_MainTex"), nColor);
}

TEST(ShaderRegistry, MaterialPayloadAndInstances) {
    // No fixture runs for this test, so it closes what others may have left open and unloads its
    // own bundle at the end.
    AssetBundle::UnloadAll(false);
    auto p = AssetBundle::LoadFromMemory(BundleWriter("mats")
                                             .Add("Glow", AssetType::Material,
                                                  R"({"shader":"Unlit/Color","renderQueue":3000,"floats":{"_Power":2.5},"keywords":["FOG"]})")
                                             .Add("Odd", AssetType::Material, R"({"shader":"No/Such"})")
                                             .Build());
    ASSERT_NE(p, nullptr);
    auto pGlow = p->LoadAsset<Material>("Glow");
    ASSERT_NE(pGlow, nullptr);
    EXPECT_EQ(pGlow->shader(), Shader::Find("Unlit/Color"));
    EXPECT_EQ(pGlow->renderQueue(), 3000);
    EXPECT_FLOAT_EQ(pGlow->GetFloat("_Power"), 2.5f);
    EXPECT_TRUE(pGlow->IsKeywordEnabled("FOG"));
    // The clone takes the material's name with " (Instance)" added and holds its own values:
    // setting its "_Power" to 1 leaves 2.5 in the original.
    auto pInstance = pGlow->CloneInstance();
    EXPECT_EQ(pInstance->name(), "Glow (Instance)");
    pInstance->SetFloat("_Power", 1.f);
    EXPECT_FLOAT_EQ(pGlow->GetFloat("_Power"), 2.5f);  // the shared material is untouched
    // A shader name that is not found does not fail the material; it gets the fallback shader
    // instead.
    EXPECT_EQ(p->LoadAsset<Material>("Odd")->shader(), Shader::Fallback());
    p->Unload(false);
}

}  // namespace
