#pragma once
#include <cstdint>

// The file-system module of the native plug-in, as far as the client calls it: load and unload
// with the game instance, and the test and read of plain files by full path. Every entry is a
// plain function called on the caller's thread (the main thread); a bool travels as int32_t.
// The module's download, compression, manifest and HTTP entries are not carried by this build:
// the client never calls them.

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

// -- tests --
bool Zolt_IsLoaded();
int Zolt_LiveBufferCount();  // buffers handed out and not yet freed
