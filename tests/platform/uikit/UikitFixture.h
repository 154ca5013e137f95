#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/uikit/GLoader.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/StringSource.h"
#include "platform/uikit/Timers.h"
#include "platform/uikit/UIPackage.h"

namespace UikitTest {

// Every toolkit singleton back to its start state around each test, so tests do not see each
// other's packages, timers, hooks or loader factory.
struct UikitFixture : ::testing::Test {
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }

    static void ResetAll() {
        Platform::UI::UIPackage::RemoveAllPackages();
        Platform::UI::UIObjectFactory::SetLoaderExtension(nullptr);
        Platform::UI::GLoader::ResetForTest();
        Platform::UI::GRoot::inst().ResetForTest();
        Platform::UI::Stage::inst().ResetForTest();
        Platform::UI::Timers::inst().Clear();
        Platform::UI::StringSource::SetCurrent(nullptr);
        Platform::AssetBundle::UnloadAll(true);
    }

    // An opened bundle holding one uipackage asset (and the extra textures given).
    static std::shared_ptr<Platform::AssetBundle> PackageBundle(const std::string& strBundle, const std::string& strDesc,
                                                               const std::vector<std::pair<std::string, int>>& lstTextures = {}) {
        Platform::BundleWriter writer(strBundle);
        writer.Add("package", Platform::AssetType::UIPackage, strDesc);
        for (const auto& [strName, nSize] : lstTextures) writer.AddTexture(strName, nSize, nSize);
        return Platform::AssetBundle::LoadFromMemory(writer.Build());
    }
};

}  // namespace UikitTest
