#include "platform/bs/ZoltModule.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/bs/BSLog.h"

namespace {
std::atomic<bool> g_bLoaded{false};
std::atomic<int> g_nLiveBuffers{0};
constexpr int32_t kOk = 0;
constexpr int32_t kFileOpen = 3;
constexpr int32_t kArgs = 5;
constexpr uint32_t kLogError = 4;
}  // namespace

void Zolt_LoadModule() { g_bLoaded = true; }
void Zolt_Uninit() {}
void Zolt_UnLoadModule() { g_bLoaded = false; }
bool Zolt_IsLoaded() { return g_bLoaded; }
int Zolt_LiveBufferCount() { return g_nLiveBuffers; }

int32_t Zolt_Exist(const char* file) {
    if (!file || !*file) return kArgs;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return kFileOpen;
    FILE* f = std::fopen(file, "rb");
    if (!f) return kFileOpen;
    std::fclose(f);
    return kOk;
}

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
    if (nSize > 0) {
        pBuffer = static_cast<uint8_t*>(std::malloc(nSize));
        if (!pBuffer || std::fread(pBuffer, 1, nSize, f) != nSize) {
            std::free(pBuffer);
            std::fclose(f);
            BS_Log(kLogError, "Zolt_LoadFileContent: read failed");
            return 0;
        }
        ++g_nLiveBuffers;
    }
    std::fclose(f);
    *content = pBuffer;
    *size = nSize;
    return 1;
}

void Zolt_FreeMemory(void* content) {
    if (!content) return;
    std::free(content);
    --g_nLiveBuffers;
}
