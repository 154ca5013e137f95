#include "platform/bs/RaknetMemory.h"

#include <enet/enet.h>

#include <cstdlib>

#include "platform/engine/Debug.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_POOL_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_POOL_POISON 1
#endif

#ifdef MORVANE_POOL_POISON
#include <sanitizer/asan_interface.h>
// An idle block is poisoned, so the sanitizer still reports ENet memory used after its free.
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// In front of every block, pooled or not; 16 bytes keep the caller's part aligned as malloc's.
struct alignas(16) RaknetBlockPool::Header {
    Header* pNext;    // next idle block of the class; meaningless while handed out
    uint32_t nClass;  // index in kClassSizes, or kClassSizes.size() for a heap block
    uint32_t nMagic;  // kMagic while the block is handed out
};

namespace {
constexpr uint32_t kMagic = 0x52424C4Bu;
constexpr uint32_t kFreed = 0x46524545u;
}  // namespace

RaknetBlockPool::~RaknetBlockPool() {
    for (Class& c : m_classes) {
        std::lock_guard<std::mutex> lock(c.mutex);
        while (c.pIdle != nullptr) {
            Header* p = c.pIdle;
            c.pIdle = p->pNext;
            std::free(p);
        }
        c.nIdle = 0;
    }
}

size_t RaknetBlockPool::ClassOf(size_t nSize) {
    for (size_t i = 0; i < kClassSizes.size(); ++i) {
        if (nSize <= kClassSizes[i]) return i;
    }
    return kClassSizes.size();
}

void* RaknetBlockPool::Allocate(size_t nSize) {
    const size_t nClass = ClassOf(nSize);
    Header* pBlock = nullptr;
    if (nClass < kClassSizes.size()) {
        Class& c = m_classes[nClass];
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            pBlock = c.pIdle;
            if (pBlock != nullptr) {
                c.pIdle = pBlock->pNext;
                --c.nIdle;
            }
        }
        if (pBlock == nullptr) pBlock = static_cast<Header*>(std::malloc(sizeof(Header) + kClassSizes[nClass]));
    } else {
        if (nSize > SIZE_MAX - sizeof(Header)) return nullptr;
        pBlock = static_cast<Header*>(std::malloc(sizeof(Header) + nSize));
    }
    if (pBlock == nullptr) return nullptr;
    pBlock->pNext = nullptr;
    pBlock->nClass = static_cast<uint32_t>(nClass);
    pBlock->nMagic = kMagic;
    void* pUser = pBlock + 1;
    POOL_UNPOISON(pUser, nSize);
    return pUser;
}

void RaknetBlockPool::Free(void* p) {
    if (p == nullptr) return;
    Header* pBlock = static_cast<Header*>(p) - 1;
    if (pBlock->nMagic != kMagic) {
        // A second free, or a block from elsewhere: keeping it out of the lists is all we can do.
        Platform::Debug::LogError("Raknet: a block freed twice or not from the pool was dropped");
        return;
    }
    pBlock->nMagic = kFreed;
    const size_t nClass = pBlock->nClass;
    if (nClass < kClassSizes.size()) {
        Class& c = m_classes[nClass];
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.nIdle < kMaxIdle) {
            POOL_POISON(p, kClassSizes[nClass]);
            pBlock->pNext = c.pIdle;
            c.pIdle = pBlock;
            ++c.nIdle;
            return;
        }
    }
    std::free(pBlock);
}

size_t RaknetBlockPool::IdleCount(size_t nSize) const {
    const size_t nClass = ClassOf(nSize);
    if (nClass >= kClassSizes.size()) return 0;
    std::lock_guard<std::mutex> lock(m_classes[nClass].mutex);
    return m_classes[nClass].nIdle;
}

namespace {

RaknetBlockPool& EnetPool() {
    // Never destroyed: ENet may free a packet on a service thread while static destructors run.
    static RaknetBlockPool* s_pPool = new RaknetBlockPool();
    return *s_pPool;
}

void* ENET_CALLBACK EnetMalloc(size_t nSize) { return EnetPool().Allocate(nSize); }
void ENET_CALLBACK EnetFree(void* p) { EnetPool().Free(p); }

// Before main, so no block ENet took from the heap is ever handed to the pool's free.
const bool g_bInstalled = [] {
    ENetCallbacks callbacks{};
    callbacks.malloc = &EnetMalloc;
    callbacks.free = &EnetFree;
    return enet_initialize_with_callbacks(ENET_VERSION, &callbacks) == 0;
}();

}  // namespace

bool Raknet_EnetMemoryInstalled() { return g_bInstalled; }
