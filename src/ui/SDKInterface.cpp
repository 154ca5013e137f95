#include "ui/SDKInterface.h"

#include <array>
#include <memory>

#include "core/EngineLauncher.h"
#include "core/EngineLogger.h"

namespace {
std::unique_ptr<SDKInterface> g_pSDK;

bool ParseDigits(std::string_view strText, size_t nCount, size_t& nPos, size_t& nValue) {
    if (nPos + nCount > strText.size()) return false;
    nValue = 0;
    for (size_t i = 0; i < nCount; ++i) {
        const char c = strText[nPos + i];
        if (c < '0' || c > '9') return false;
        nValue = nValue * 10 + static_cast<size_t>(c - '0');
    }
    nPos += nCount;
    return true;
}
}  // namespace

SDKInterface& SDKInterface::Instance() {
    if (!g_pSDK) g_pSDK = std::make_unique<SDKInterface>();
    return *g_pSDK;
}

void SDKInterface::ResetForTest() { g_pSDK.reset(); }

std::optional<std::vector<std::string>> SDKInterface::UnpackReply(std::string_view strPacked) {
    size_t nPos = 0;
    size_t nCount = 0;
    if (!ParseDigits(strPacked, 2, nPos, nCount)) return std::nullopt;
    std::vector<std::string> lstItems;
    lstItems.reserve(nCount);
    for (size_t i = 0; i < nCount; ++i) {
        size_t nLength = 0;
        if (!ParseDigits(strPacked, 4, nPos, nLength)) return std::nullopt;
        if (nPos + nLength > strPacked.size()) return std::nullopt;
        lstItems.emplace_back(strPacked.substr(nPos, nLength));
        nPos += nLength;
    }
    if (nPos != strPacked.size()) return std::nullopt;
    return lstItems;
}

void SDKInterface::DownloadOBBResult(std::string_view strPacked) {
    auto items = UnpackReply(strPacked);
    if (!items) {
        MLOG_ERROR("SDKInterface DownloadOBBResult: malformed reply dropped");
        return;
    }
    if (items->empty() || (*items)[0] != "1") return;
    if (Engine::EngineLauncher* pLauncher = Engine::EngineLauncher::Instance()) pLauncher->DownloadOBBDone();
}

void SDKInterface::QuitGame() { Engine::EngineLauncher::ApplicationQuit(); }

std::string SDKInterface::GetSystemLanguage() const {
    static const std::array<const char*, 7> kCodes = {"zh-Hans", "zh-Hant", "en", "vi", "es", "pt", "id"};
    for (const char* pCode : kCodes)
        if (m_strDeviceLanguage == pCode) return m_strDeviceLanguage;
    return "en";
}

void SDKInterface::ChangeLanguage(const std::string& strLanguage) {
    m_strChangedLanguage = strLanguage;
    m_bInitSDK = false;
}

void SDKInterface::ClearData() { ++m_nClearData; }
