/*
 * Reads whole files into heap buffers for the caller and counts the buffers still out. A load
 * first goes through the existence check, then sizes, allocates and reads the file; the caller
 * owns the result and hands it back to Zolt_FreeMemory, which lowers the count. The loaded flag
 * and the count are atomics, the only state shared between calls. The remaining entry points do
 * nothing and return fixed values.
 */
#include "platform/bs/ZoltModule.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/bs/BSLog.h"

namespace {
// Only Zolt_IsLoaded reads this; loading and freeing work whatever its value.
std::atomic<bool> g_bLoaded{false};
std::atomic<int> g_nLiveBuffers{0};
constexpr int32_t kOk = 0;
constexpr int32_t kFileOpen = 3;
constexpr int32_t kArgs = 5;
constexpr uint32_t kLogError = 4;
}  // namespace

void Zolt_LoadModule() { g_bLoaded = true; }
void Zolt_Uninit() {}
// Buffers already handed out stay valid and counted; each still has to go to Zolt_FreeMemory.
void Zolt_UnLoadModule() { g_bLoaded = false; }
bool Zolt_IsLoaded() { return g_bLoaded; }
int Zolt_LiveBufferCount() { return g_nLiveBuffers; }

// Returns 0 when the file is usable, so success tests false here, whereas Zolt_LoadFileContent
// returns 1 for success.
int32_t Zolt_Exist(const char* file) {
    if (!file || !*file) return kArgs;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return kFileOpen;
    // Being a regular file does not prove it can be read, so it is opened once to find out.
    FILE* f = std::fopen(file, "rb");
    if (!f) return kFileOpen;
    std::fclose(f);
    return kOk;
}

// On every failure past the pointer check the outputs stay null and 0, so a caller never sees a
// stale pointer.
int32_t Zolt_LoadFileContent(const char* filename, uint8_t** content, uint64_t* size, int32_t b7z) {
    if (!content || !size) return 0;
    *content = nullptr;
    *size = 0;
    if (b7z != 0 || Zolt_Exist(filename) != kOk) return 0;
    FILE* f = std::fopen(filename, "rb");
    if (!f) return 0;
    std::error_code ec;
    const auto nSize = std::filesystem::file_size(filename, ec);
    if (ec) {
        std::fclose(f);
        return 0;
    }
    uint8_t* pBuffer = nullptr;
    // An empty file succeeds with null content and size 0. Nothing is allocated or counted, which
    // matches Zolt_FreeMemory ignoring null.
    if (nSize > 0) {
        pBuffer = static_cast<uint8_t*>(std::malloc(nSize));
        // The size was taken before the read, so the file may have shrunk since: if 10 bytes were
        // expected and 6 arrive, the whole load fails rather than returning a partial buffer.
        if (!pBuffer || std::fread(pBuffer, 1, nSize, f) != nSize) {
            std::free(pBuffer);
            std::fclose(f);
            BS_Log(kLogError, "Zolt_LoadFileContent: read failed");
            return 0;
        }
        // Counted only once the read has succeeded, so the failure path above needs no decrement.
        ++g_nLiveBuffers;
    }
    std::fclose(f);
    *content = pBuffer;
    *size = nSize;
    return 1;
}

// Pass only pointers from Zolt_LoadFileContent, once each; any other would upset the count as well
// as the heap.
void Zolt_FreeMemory(void* content) {
    if (!content) return;
    std::free(content);
    --g_nLiveBuffers;
}

// -- entry points the client never calls: no implementation in this build --
int32_t Zolt_MD5_File(const char*, char**) { return 0; }
int32_t Zolt_MD5_String(const char*, char**) { return 0; }
int32_t Zolt_Extract(const char*, const char*, int32_t, int32_t) { return ZOLT_NO_IMPL; }
void Zolt_ExtractAsync(const char*, const char*, int32_t, int32_t) {}
uint32_t Zolt_CompressBufferSize(uint32_t, int32_t) { return 0; }
int32_t Zolt_CompressBuffer(const void*, uint32_t, void*, uint32_t*, int32_t) { return 0; }
uint32_t Zolt_DecompressBufferSize(const void*, uint32_t, int32_t) { return 0; }
int32_t Zolt_DecompressBuffer(const void*, uint32_t, void*, uint32_t, int32_t) { return 0; }
int32_t Zolt_Init(const char*, const char*, const char*) { return ZOLT_NO_IMPL; }
void Zolt_RegistCallBack(ZoltOnLoadFinish, ZoltOnExtractProgress) {}
void Zolt_RegistJobRequestCallBack(ZoltOnJobRequest) {}
void Zolt_DoJob(void*) {}
int32_t Zolt_GetLodPath(const char*, int32_t, int32_t, uint64_t*, char**) { return ZOLT_NO_IMPL; }
int32_t Zolt_ExistHash(const char*, int32_t, uint64_t*, char**) { return ZOLT_NO_IMPL; }
int32_t Zolt_ExistHashInt(uint64_t, char**) { return ZOLT_NO_IMPL; }
void Zolt_LoadFileContentAsync(const char*, int32_t) {}
int32_t Zolt_LoadManifest(const char*, int32_t) { return 0; }
int32_t Zolt_GetDependenciesCount(uint64_t, void**) { return ZOLT_NO_IMPL; }
int32_t Zolt_GetDependenciesAt(int32_t, void**) { return ZOLT_NO_IMPL; }
int32_t Zolt_LoadResManifest(const char*, int32_t) { return 0; }
int32_t Zolt_ExistRes(uint64_t) { return 0; }
int32_t Zolt_LoadEditorResManifest(const char*, int32_t) { return 0; }
int32_t Zolt_ExistEditorRes(uint64_t) { return 0; }
void Zolt_RegistDownloadCallBack(ZoltOnDownloadError, ZoltOnDownloadProgress, ZoltOnDownloadSuccess) {}
void Zolt_SetSSLVerificationFile(const char*) {}
void Zolt_EnablSSLVerification(int32_t) {}
int32_t Zolt_QueryURISize(const char*, double*) { return 0; }
int32_t Zolt_Download(const char*, int32_t, int32_t, int32_t, const char*, int32_t) { return ZOLT_NO_IMPL; }
void Zolt_StopDownload() {}
int32_t Zolt_ExistDirectory(const char*) { return 0; }
int32_t Zolt_RenameDirectory(const char*, const char*) { return 0; }
int32_t Zolt_CreateDirectory(const char*) { return 0; }
int32_t Zolt_DeleteDirectory(const char*) { return 0; }
int32_t Zolt_ClearDirectory(const char*) { return 0; }
int32_t Zolt_ExistFile(const char*) { return 0; }
int32_t Zolt_CopyFile(const char*, const char*) { return 0; }
int32_t Zolt_MoveFile(const char*, const char*) { return 0; }
int32_t Zolt_DeleteFile(const char*) { return 0; }
void Zolt_CopyMemory(void*, const void*, int32_t) {}
// The response callback is neither kept nor called, so nothing may wait on it.
void HTTP_GET(const char*, ZoltOnResponse, void*) {}
void HTTP_POST(const char*, const char*, ZoltOnResponse, void*) {}
void HTTP_GETS(const char*, ZoltOnResponse, void*) {}
void HTTP_POSTS(const char*, const char*, ZoltOnResponse, void*) {}
