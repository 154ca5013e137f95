#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

// The name of the native library behind every binding list.
struct PluginDefine {
    static constexpr const char* RTSMAP = "BS";
    static constexpr const char* RAKNET = "BS";
    static constexpr const char* SMARTUPDATE = "BS";
    static constexpr const char* Zolt = "BS";
    static constexpr const char* BS = "BS";
};

// Result codes of the file-system module; the client only ever tests for ZFE_OK.
enum zFileError : int32_t {
    ZFE_OK = 0, ZFE_NO_PACKAGE = 1, ZFE_NO_INDEX = 2, ZFE_FILE_OPEN = 3, ZFE_ZFILE_OPEN = 4, ZFE_ARGS = 5,
    ZFE_NO_PATH = 6, ZFE_NO_PACKAGE_INDEX = 7, ZFE_NO_CONFIG = 8, ZFE_RE_INIT = 9, ZFE_PREPARE_FILE = 10,
    ZFE_MG_READ_ERROR = 11, ZFE_BUILD_PACKAGE_DISK_FILE = 12, ZFE_VERSION_ERROR = 13, ZFE_PACKAGE_READ_ONLY = 14,
    ZFE_LOCK_FILE_IN_USE = 15, ZFE_FILE_LOCKED = 16, ZFE_NO_IMPL = 99998, ZFE_UNKNOWN = 99999,
};
enum zExtractMethod : int32_t { _7z_Method = 0, _zStd_Method = 1, _lzmha_Method = 2, _lizard_Method = 3, _brotli_Method = 4 };
enum zDownloadError : int32_t {
    ZDE_CURLE_OK = 0, CURLE_ALREADY_DOWNLOADING = 150, CURLE_WAIT_TASKSTOSTOP = 151, CURLE_QUERY_URISIZE = 152,
    CURLE_SIZE = 153, CURLE_ALREADY_DOWNLOADED = 154, CURLE_MD5_ERROR = 155,
};

// The client's binding to the native file-system module: module load/unload, the file test and
// the whole-file read of the battle map files. Main thread.
class ZoltPlugin {
public:
    // Native callback types of the module's asynchronous entries (the client registers none).
    using OnLoadFinishCallBack = void (*)(void* InNativeZFilePtr, void* buffer, uint32_t size);
    using OnExtractProgress = void (*)(float percent, int32_t bSuccess);
    using OnDownloadError = void (*)(const char* uri, uint32_t errorCode);
    using OnDownloadProgress = void (*)(const char* uri, int64_t downloadSize, int64_t totalSize, int32_t speed);
    using OnDownloadSuccess = void (*)(const char* uri);
    using OnResponseCallBack = void (*)(int32_t code, const char* head, const char* body, void* callback);
    using OnJobRequestCallBack = void (*)(void* data);

    static void Zolt_LoadModule();
    static void Zolt_Uninit();
    static void Zolt_UnLoadModule();
    static int32_t Zolt_Exist(const std::string& strFile);  // 0: there and readable
    // The whole file, or nullopt when the module cannot read it or it is empty. The module's
    // buffer is always given back, also when the module says true with a size of 0; true with
    // no buffer but a size is a failure.
    static std::optional<std::vector<uint8_t>> LoadBytesFromFile(const std::string& strFile, bool b7z = false);

    // -- tests --
    // The native entries the binding calls; tests swap in a misbehaving module.
    struct Native {
        int32_t (*pfnExist)(const char*);
        int32_t (*pfnLoadFileContent)(const char*, uint8_t**, uint64_t*, int32_t);
        void (*pfnFreeMemory)(void*);
    };
    static void SetNativeForTest(const Native* pNative);  // null: the real module
};

}  // namespace Engine
