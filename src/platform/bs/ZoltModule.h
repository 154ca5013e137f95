#pragma once
#include <cstdint>

// The file-system module of the native plug-in, as far as the client calls it: load and unload
// with the game instance, and the test and read of plain files by full path. Every entry is a
// plain function called on the caller's thread (the main thread); a bool travels as int32_t.
// The module's download, compression, manifest and HTTP entries are declared at the end; this
// build carries none of them, since the client never calls them.

// Loads the module; the calls below work from then on (they also work on plain paths before,
// since the module is never given a package to mount).
void Zolt_LoadModule();
void Zolt_Uninit();
void Zolt_UnLoadModule();
// 0 (ZFE_OK) when the file exists and can be read; ZFE_ARGS for a null or empty name,
// ZFE_FILE_OPEN when it is missing or unreadable.
int32_t Zolt_Exist(const char* file);
// Reads a whole plain file. On true, *content is a module-owned buffer of *size bytes (null when
// the file is empty) that the caller gives back with Zolt_FreeMemory. b7z (packed files) is not
// supported: false. False leaves *content null and *size 0.
int32_t Zolt_LoadFileContent(const char* filename, uint8_t** content, uint64_t* size, int32_t b7z);
void Zolt_FreeMemory(void* content);

// -- entry points the client never calls --
// Declared so the binding is complete; this build carries no packages, manifests, compression,
// downloads or HTTP of the module, so each answers that it has no implementation (ZFE_NO_IMPL),
// false (0), a size of 0, or does nothing, and never writes through its pointers.
using ZoltOnLoadFinish = void (*)(void* InNativeZFilePtr, void* buffer, uint32_t size);
using ZoltOnExtractProgress = void (*)(float percent, int32_t bSuccess);
using ZoltOnDownloadError = void (*)(const char* uri, uint32_t errorCode);
using ZoltOnDownloadProgress = void (*)(const char* uri, int64_t downloadSize, int64_t totalSize, int32_t speed);
using ZoltOnDownloadSuccess = void (*)(const char* uri);
using ZoltOnResponse = void (*)(int32_t code, const char* head, const char* body, void* callback);
using ZoltOnJobRequest = void (*)(void* data);
constexpr int32_t ZOLT_NO_IMPL = 99998;  // the module's own "no implementation" code (ZFE_NO_IMPL)
int32_t Zolt_MD5_File(const char* filename, char** md5);
int32_t Zolt_MD5_String(const char* data, char** md5);
int32_t Zolt_Extract(const char* filename, const char* outPath, int32_t mode, int32_t isInApk);
void Zolt_ExtractAsync(const char* filename, const char* outPath, int32_t mode, int32_t isInApk);
uint32_t Zolt_CompressBufferSize(uint32_t sourceSize, int32_t mode);
int32_t Zolt_CompressBuffer(const void* source, uint32_t sourceSize, void* destination, uint32_t* destinationSize, int32_t mode);
uint32_t Zolt_DecompressBufferSize(const void* source, uint32_t sourceSize, int32_t mode);
int32_t Zolt_DecompressBuffer(const void* source, uint32_t sourceSize, void* destination, uint32_t destSize, int32_t mode);
int32_t Zolt_Init(const char* server, const char* workingPath, const char* updatingPath);
void Zolt_RegistCallBack(ZoltOnLoadFinish cbOnLoadFinish, ZoltOnExtractProgress cbOnExtract);
void Zolt_RegistJobRequestCallBack(ZoltOnJobRequest cbJobRequest);
void Zolt_DoJob(void* job);
int32_t Zolt_GetLodPath(const char* file_path, int32_t length, int32_t lod, uint64_t* hash, char** resPath);
int32_t Zolt_ExistHash(const char* file_path, int32_t length, uint64_t* hash, char** resPath);
int32_t Zolt_ExistHashInt(uint64_t hash, char** resPath);
void Zolt_LoadFileContentAsync(const char* filename, int32_t b7z);
int32_t Zolt_LoadManifest(const char* filename, int32_t b7z);
int32_t Zolt_GetDependenciesCount(uint64_t hash, void** handle);
int32_t Zolt_GetDependenciesAt(int32_t index, void** handle);
int32_t Zolt_LoadResManifest(const char* filename, int32_t b7z);
int32_t Zolt_ExistRes(uint64_t hash);
int32_t Zolt_LoadEditorResManifest(const char* filename, int32_t b7z);
int32_t Zolt_ExistEditorRes(uint64_t hash);
void Zolt_RegistDownloadCallBack(ZoltOnDownloadError cbDownloadError, ZoltOnDownloadProgress cbDownloadProgress, ZoltOnDownloadSuccess cbDownloadSuccess);
void Zolt_SetSSLVerificationFile(const char* caFile);
void Zolt_EnablSSLVerification(int32_t bEnableSSL);
int32_t Zolt_QueryURISize(const char* url, double* uriSize);
int32_t Zolt_Download(const char* url, int32_t multiParts, int32_t connectionTimeOut, int32_t timeOut, const char* savePath, int32_t retryTimes);
void Zolt_StopDownload();
int32_t Zolt_ExistDirectory(const char* directory);
int32_t Zolt_RenameDirectory(const char* from, const char* to);
int32_t Zolt_CreateDirectory(const char* directory);
int32_t Zolt_DeleteDirectory(const char* directory);
int32_t Zolt_ClearDirectory(const char* directory);
int32_t Zolt_ExistFile(const char* file);
int32_t Zolt_CopyFile(const char* from, const char* to);
int32_t Zolt_MoveFile(const char* from, const char* to);
int32_t Zolt_DeleteFile(const char* file);
void Zolt_CopyMemory(void* dest, const void* src, int32_t length);
void HTTP_GET(const char* url, ZoltOnResponse cb, void* context);
void HTTP_POST(const char* url, const char* data, ZoltOnResponse cb, void* context);
void HTTP_GETS(const char* url, ZoltOnResponse cb, void* context);
void HTTP_POSTS(const char* url, const char* data, ZoltOnResponse cb, void* context);

// -- tests --
bool Zolt_IsLoaded();
int Zolt_LiveBufferCount();  // buffers handed out and not yet freed
