/*
 * Binds the engine to the native file module. Load, uninit and unload go straight to the module,
 * while the existence test and the whole-file read go through a table of function pointers that
 * tests can replace.
 */
#include "resources/ZoltPlugin.h"

#include "util/EngineLogger.h"
#include "platform/bs/ZoltModule.h"

namespace Engine {
namespace {
const ZoltPlugin::Native kReal = {&::Zolt_Exist, &::Zolt_LoadFileContent, &::Zolt_FreeMemory};
const ZoltPlugin::Native* g_pNative = &kReal;
}  // namespace

// Only the pointer is kept, so the caller's table must outlive its use here.
void ZoltPlugin::SetNativeForTest(const Native* pNative) { g_pNative = pNative ? pNative : &kReal; }

void ZoltPlugin::Zolt_LoadModule() { ::Zolt_LoadModule(); }
void ZoltPlugin::Zolt_Uninit() { ::Zolt_Uninit(); }
void ZoltPlugin::Zolt_UnLoadModule() { ::Zolt_UnLoadModule(); }

int32_t ZoltPlugin::Zolt_Exist(const std::string& strFile) { return g_pNative->pfnExist(strFile.c_str()); }

std::optional<std::vector<uint8_t>> ZoltPlugin::LoadBytesFromFile(const std::string& strFile, bool b7z) {
    uint8_t* pContent = nullptr;
    uint64_t nSize = 0;
    const bool bOk = g_pNative->pfnLoadFileContent(strFile.c_str(), &pContent, &nSize, b7z ? 1 : 0) != 0;
    if (!bOk) {
        // A module that fails may still have handed a buffer; it is ours to give back.
        if (pContent) g_pNative->pfnFreeMemory(pContent);
        return std::nullopt;
    }
    if (nSize == 0) {
        if (pContent) g_pNative->pfnFreeMemory(pContent);
        return std::nullopt;
    }
    if (!pContent) {
        MLOG_ERROR_FMT("Zolt_LoadFileContent gave no buffer for {0} bytes: {1}", nSize, strFile);
        return std::nullopt;
    }
    // The bytes are copied before the module's buffer is freed, so the result stays valid
    // afterwards and the caller has nothing to release.
    std::vector<uint8_t> bytes(pContent, pContent + nSize);
    g_pNative->pfnFreeMemory(pContent);
    return bytes;
}

}  // namespace Engine
