#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Engine {

// One setting.
struct LocalData {
    std::string strName;   // the key
    std::string strValue;  // the value
};

// The client's local settings, a text-to-text map kept in "Setting.ltr" under the persistent data
// path and rewritten whole on each save. The game instance owns the one store; the SDK bridge and
// the Lua interface keep their own keys in it. Main thread only.
//
// File: UTF-8 with a byte-order mark (read with or without), one "key,value\n" line per setting in
// ascending key order. On load carriage returns are dropped, a line is split at its last comma, a
// line without one is skipped and the first line of a key wins. So that a value holding a comma
// or a line break reads back as written, values are stored with "\\" for a backslash, "\c" for a
// comma, "\n" and "\r" for line breaks (keys: the same but commas stay, since the split is at the
// last comma); any other backslash pair reads as it stands, so files written before stay readable.
//
// Lua opens every operation except Tick and Init.
class LocalDataManager {
public:
    static constexpr const char* STR_SETTING_FILE = "Setting.ltr";
    static constexpr int DEFAULT_SYNC_TIME_INTERVAL = 120;  // seconds between periodic saves

    LocalDataManager();   // becomes Instance()
    ~LocalDataManager();  // Instance() is null again when this was it
    LocalDataManager(const LocalDataManager&) = delete;
    LocalDataManager& operator=(const LocalDataManager&) = delete;

    static LocalDataManager* Instance();  // the last store constructed, or null

    void Init();  // the folder becomes the persistent data path, then LoadSetting
    // Adds the file's settings; settings already in memory win. A missing file loads nothing.
    void LoadSetting();
    // Writes the whole map through a temp file that is flushed and renamed over the old file, so a
    // crash or a full disk leaves the previous settings. False (logged, still marked changed) on failure.
    bool SaveSetting();

    bool AddLocalData(const std::string& strKey, const std::string& strValue);  // no save; true
    bool AddLocalData(const std::string& strKey, const std::string& strValue, bool bRightNowSave);
    std::string GetLocalDataStr(const std::string& strKey) const;  // empty when absent
    bool Exists(const std::string& strKey) const;                  // holds a non-empty value

    // The stored non-empty value; otherwise stores the default (saving at once) and returns it.
    std::string GetOrDefault(const std::string& strKey, const std::string& strDefault);
    std::string GetOrDefault(const std::string& strKey, const char* strDefault) { return GetOrDefault(strKey, std::string(strDefault ? strDefault : "")); }
    // Typed forms: the default is stored as invariant text ("0.5", never "0,5"). A stored value that
    // is not such a number is logged and the default returned; the stored text is left alone.
    int32_t GetOrDefault(const std::string& strKey, int32_t nDefault);
    int64_t GetOrDefault(const std::string& strKey, int64_t nDefault);
    float GetOrDefault(const std::string& strKey, float fDefault);

    void Clear();  // empties the map and the changed flag; the file is not touched
    void Tick();   // saves when changed and the whole game-time seconds are a multiple of 120

    bool IsChanged() const { return m_bChange; }
    const std::string& LocalDataDir() const { return m_strLocalDataDir; }
    void SetLocalDataDir(const std::string& strDir) { m_strLocalDataDir = strDir; }
    std::string SettingPath() const;
    size_t Count() const { return m_mapData.size(); }

    // -- the file's text (the loader and saver use these; tools and fuzzing too) --
    // Adds the settings of a whole file text (BOM optional); keys already present win.
    void LoadFromText(std::string_view strText);
    std::string BuildText() const;  // what SaveSetting writes

    // -- value text escaping --
    static std::string EscapeValue(std::string_view strValue);
    static std::string EscapeKey(std::string_view strKey);
    static std::string Unescape(std::string_view strText);

    // -- tests --
    // Called after the temp file is written and before the rename; returning false stops the save
    // there, as if the process died at that moment.
    void SetBeforeRenameHookForTest(std::function<bool()> fnHook) { m_fnBeforeRename = std::move(fnHook); }

private:
    std::map<std::string, LocalData> m_mapData;  // ordered by key: the file lists keys ascending
    std::string m_strLocalDataDir;               // folder of the file
    bool m_bChange = false;                      // changed since the last successful save or clear
    std::function<bool()> m_fnBeforeRename;

    static LocalDataManager* _instance;
};

}  // namespace Engine
