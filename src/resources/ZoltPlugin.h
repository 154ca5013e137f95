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

// libcurl's result codes (its CURLcode) as the module reports them, with libcurl's names and
// values from CURLE_OK 0 to CURLE_HTTP2_STREAM 92, then CURL_LAST 93. Scoped, so that a source
// that also includes libcurl sees no clash of names.
#define MORVANE_ZCURL_ERRORS(X) \
    X(CURLE_OK, 0) X(CURLE_UNSUPPORTED_PROTOCOL, 1) X(CURLE_FAILED_INIT, 2) X(CURLE_URL_MALFORMAT, 3) \
    X(CURLE_NOT_BUILT_IN, 4) X(CURLE_COULDNT_RESOLVE_PROXY, 5) X(CURLE_COULDNT_RESOLVE_HOST, 6) \
    X(CURLE_COULDNT_CONNECT, 7) X(CURLE_WEIRD_SERVER_REPLY, 8) X(CURLE_REMOTE_ACCESS_DENIED, 9) \
    X(CURLE_FTP_ACCEPT_FAILED, 10) X(CURLE_FTP_WEIRD_PASS_REPLY, 11) X(CURLE_FTP_ACCEPT_TIMEOUT, 12) \
    X(CURLE_FTP_WEIRD_PASV_REPLY, 13) X(CURLE_FTP_WEIRD_227_FORMAT, 14) X(CURLE_FTP_CANT_GET_HOST, 15) \
    X(CURLE_HTTP2, 16) X(CURLE_FTP_COULDNT_SET_TYPE, 17) X(CURLE_PARTIAL_FILE, 18) \
    X(CURLE_FTP_COULDNT_RETR_FILE, 19) X(CURLE_OBSOLETE20, 20) X(CURLE_QUOTE_ERROR, 21) \
    X(CURLE_HTTP_RETURNED_ERROR, 22) X(CURLE_WRITE_ERROR, 23) X(CURLE_OBSOLETE24, 24) X(CURLE_UPLOAD_FAILED, 25) \
    X(CURLE_READ_ERROR, 26) X(CURLE_OUT_OF_MEMORY, 27) X(CURLE_OPERATION_TIMEDOUT, 28) X(CURLE_OBSOLETE29, 29) \
    X(CURLE_FTP_PORT_FAILED, 30) X(CURLE_FTP_COULDNT_USE_REST, 31) X(CURLE_OBSOLETE32, 32) X(CURLE_RANGE_ERROR, 33) \
    X(CURLE_HTTP_POST_ERROR, 34) X(CURLE_SSL_CONNECT_ERROR, 35) X(CURLE_BAD_DOWNLOAD_RESUME, 36) \
    X(CURLE_FILE_COULDNT_READ_FILE, 37) X(CURLE_LDAP_CANNOT_BIND, 38) X(CURLE_LDAP_SEARCH_FAILED, 39) \
    X(CURLE_OBSOLETE40, 40) X(CURLE_FUNCTION_NOT_FOUND, 41) X(CURLE_ABORTED_BY_CALLBACK, 42) \
    X(CURLE_BAD_FUNCTION_ARGUMENT, 43) X(CURLE_OBSOLETE44, 44) X(CURLE_INTERFACE_FAILED, 45) \
    X(CURLE_OBSOLETE46, 46) X(CURLE_TOO_MANY_REDIRECTS, 47) X(CURLE_UNKNOWN_OPTION, 48) \
    X(CURLE_SETOPT_OPTION_SYNTAX, 49) X(CURLE_OBSOLETE50, 50) X(CURLE_OBSOLETE51, 51) X(CURLE_GOT_NOTHING, 52) \
    X(CURLE_SSL_ENGINE_NOTFOUND, 53) X(CURLE_SSL_ENGINE_SETFAILED, 54) X(CURLE_SEND_ERROR, 55) \
    X(CURLE_RECV_ERROR, 56) X(CURLE_OBSOLETE57, 57) X(CURLE_SSL_CERTPROBLEM, 58) X(CURLE_SSL_CIPHER, 59) \
    X(CURLE_PEER_FAILED_VERIFICATION, 60) X(CURLE_BAD_CONTENT_ENCODING, 61) X(CURLE_OBSOLETE62, 62) \
    X(CURLE_FILESIZE_EXCEEDED, 63) X(CURLE_USE_SSL_FAILED, 64) X(CURLE_SEND_FAIL_REWIND, 65) \
    X(CURLE_SSL_ENGINE_INITFAILED, 66) X(CURLE_LOGIN_DENIED, 67) X(CURLE_TFTP_NOTFOUND, 68) X(CURLE_TFTP_PERM, 69) \
    X(CURLE_REMOTE_DISK_FULL, 70) X(CURLE_TFTP_ILLEGAL, 71) X(CURLE_TFTP_UNKNOWNID, 72) \
    X(CURLE_REMOTE_FILE_EXISTS, 73) X(CURLE_TFTP_NOSUCHUSER, 74) X(CURLE_OBSOLETE75, 75) X(CURLE_OBSOLETE76, 76) \
    X(CURLE_SSL_CACERT_BADFILE, 77) X(CURLE_REMOTE_FILE_NOT_FOUND, 78) X(CURLE_SSH, 79) \
    X(CURLE_SSL_SHUTDOWN_FAILED, 80) X(CURLE_AGAIN, 81) X(CURLE_SSL_CRL_BADFILE, 82) X(CURLE_SSL_ISSUER_ERROR, 83) \
    X(CURLE_FTP_PRET_FAILED, 84) X(CURLE_RTSP_CSEQ_ERROR, 85) X(CURLE_RTSP_SESSION_ERROR, 86) \
    X(CURLE_FTP_BAD_FILE_LIST, 87) X(CURLE_CHUNK_FAILED, 88) X(CURLE_NO_CONNECTION_AVAILABLE, 89) \
    X(CURLE_SSL_PINNEDPUBKEYNOTMATCH, 90) X(CURLE_SSL_INVALIDCERTSTATUS, 91) X(CURLE_HTTP2_STREAM, 92)
#define MORVANE_ZCURL_ENUMERATOR(name, value) name = value,
enum class zCurlError : int32_t { MORVANE_ZCURL_ERRORS(MORVANE_ZCURL_ENUMERATOR) CURL_LAST = 93 };
#undef MORVANE_ZCURL_ENUMERATOR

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
