// Bundle images from files or update packages: the header, the entry table and every asset
// payload (prefab trees with their component records, manifests, materials, textures) must be
// refused or read without harm. The components are those the program registers at start-up, so
// every factory of a record (engine components, effect behaviours, state behaviours) is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/GameInstance.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Debug.h"

namespace {
class Silent : public Platform::ILogSink {
public:
    void Write(Level, std::string_view) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static Silent s_silent;
    static const bool s_bRegistered = (Engine::GameInstance::RegisterComponents(), true);
    (void)s_bRegistered;
    Platform::Debug::SetSink(&s_silent);
    std::string strError;
    auto pBundle = Platform::AssetBundle::Parse(std::vector<uint8_t>(pData, pData + nSize), strError);
    if (pBundle) {
        for (const auto& strName : pBundle->GetAllAssetNames()) pBundle->LoadAsset(strName);
        pBundle->LoadAllAssets();
    }
    return 0;
}
