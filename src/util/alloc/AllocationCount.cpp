#include "util/alloc/AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MORVANE_ALLOC_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANE_ALLOC_HOOKS 1
#endif

#ifdef MORVANE_ALLOC_HOOKS
// The sanitizers' runtime has it; its header does not come with every compiler.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*pMalloc)(const volatile void*, size_t),
                                                         void (*pFree)(const volatile void*));
#endif

namespace {

std::atomic<uint64_t> g_nAllThreads{0};
// initial-exec: the counter is read inside malloc, where a lazily set-up TLS block would
// itself call malloc.
__attribute__((tls_model("initial-exec"))) thread_local uint64_t t_nThisThread = 0;

inline void Count() {
    g_nAllThreads.fetch_add(1, std::memory_order_relaxed);
    ++t_nThisThread;
}

}  // namespace

#ifdef MORVANE_ALLOC_HOOKS

// The sanitizer's allocator stays in place (it is how it finds misuse); it calls this on every
// allocation of any thread, operator new included.
namespace {
void OnMalloc(const volatile void*, size_t) { Count(); }
void OnFree(const volatile void*) {}
[[maybe_unused]] const int g_nHooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace

#else

// The C library's allocator under its own exported names: the replaced family forwards to it, so
// memory from either side may be freed by the other (code in the C library allocates directly).
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t nSize) noexcept {
    Count();
    return __libc_malloc(nSize);
}
void* calloc(size_t nCount, size_t nSize) noexcept {
    Count();
    return __libc_calloc(nCount, nSize);
}
// Counted even when it shrinks in place: the caller asked for storage, as with malloc.
void* realloc(void* p, size_t nSize) noexcept {
    if (nSize != 0 || p == nullptr) Count();
    return __libc_realloc(p, nSize);
}
void free(void* p) noexcept { __libc_free(p); }
void* memalign(size_t nAlign, size_t nSize) noexcept {
    Count();
    return __libc_memalign(nAlign, nSize);
}
void* aligned_alloc(size_t nAlign, size_t nSize) noexcept {
    Count();
    return __libc_memalign(nAlign, nSize);
}
int posix_memalign(void** pp, size_t nAlign, size_t nSize) noexcept {
    if (nAlign % sizeof(void*) != 0 || (nAlign & (nAlign - 1)) != 0 || nAlign == 0) return EINVAL;
    Count();
    void* p = __libc_memalign(nAlign, nSize);
    if (p == nullptr) return ENOMEM;
    *pp = p;
    return 0;
}
}

#endif

namespace Util {

uint64_t AllocationCount::AllThreads() { return g_nAllThreads.load(std::memory_order_relaxed); }
uint64_t AllocationCount::ThisThread() { return t_nThisThread; }

}  // namespace Util
