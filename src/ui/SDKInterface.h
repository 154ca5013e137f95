#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bridge to the platform SDK, as far as the launch and the game instance use it. Headless:
// no activity answers, so the device facts come from settable values with the desktop's
// defaults (the expansion file is complete, the system language is "en").
// Main thread only.
class SDKInterface {
public:
    static SDKInterface& Instance();

    // True when the Android expansion file is complete.
    bool CheckAndroidOBBFull() const { return m_bOBBFull; }
    // The activity's reply to the expansion download (packed reply text); a first item of "1"
    // starts the launch through the entry object. A malformed reply is logged and dropped.
    void DownloadOBBResult(std::string_view strPacked);
    void QuitGame();
    // The device language mapped to one of the client's codes; "en" when the device gives none.
    std::string GetSystemLanguage() const;
    void ChangeLanguage(const std::string& strLanguage);
    void ClearData();

    // Packed reply: two-digit item count, then per item a four-digit length and the characters.
    // nullopt for anything malformed (bad digits, short data, trailing bytes).
    static std::optional<std::vector<std::string>> UnpackReply(std::string_view strPacked);

    // -- inspection and tests --
    void SetOBBFull(bool bFull) { m_bOBBFull = bFull; }
    void SetDeviceLanguage(const std::string& strDeviceLanguage) { m_strDeviceLanguage = strDeviceLanguage; }
    const std::string& ChangedLanguage() const { return m_strChangedLanguage; }  // last ChangeLanguage
    bool IsInitialised() const { return m_bInitSDK; }
    int ClearDataCount() const { return m_nClearData; }
    static void ResetForTest();

private:
    bool m_bOBBFull = true;
    std::string m_strDeviceLanguage;   // what the activity would report; empty: nothing
    std::string m_strChangedLanguage;
    bool m_bInitSDK = false;           // a language change asks for a fresh initialisation
    int m_nClearData = 0;
};
