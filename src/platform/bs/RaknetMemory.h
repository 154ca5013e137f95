#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

// ENet's heap. A steady battle link makes and drops the same few kinds of block over and over (a
// packet and its data per send and per receipt, a command per reliable message, an
// acknowledgement per received one): a pool of idle blocks per size class serves them without
// the C library's allocator.
//
// Any thread: ENet allocates on the link's service thread and on the sender's thread, and a
// block may be freed on another thread than the one that took it.
class RaknetBlockPool {
public:
    // Block sizes served from the pool; anything larger goes to the C library's allocator.
    static constexpr std::array<size_t, 7> kClassSizes = {64, 128, 256, 512, 1024, 2048, 4096};
    static constexpr size_t kMaxIdle = 512;  // idle blocks kept per class; past it a freed block goes back to the heap

    RaknetBlockPool() = default;
    ~RaknetBlockPool();  // releases the idle blocks; blocks still handed out must not be freed to it afterwards
    RaknetBlockPool(const RaknetBlockPool&) = delete;
    RaknetBlockPool& operator=(const RaknetBlockPool&) = delete;

    // At least nSize bytes, aligned as malloc's. Null only when the heap is exhausted. The
    // contents are unspecified, as with malloc. The caller owns the block until Free.
    void* Allocate(size_t nSize);
    // A block this pool handed out, or null.
    void Free(void* p);

    size_t IdleCount(size_t nSize) const;  // idle blocks of the class that serves nSize (0 past the classes)

private:
    struct Header;
    struct Class {
        mutable std::mutex mutex;
        Header* pIdle = nullptr;  // singly linked through Header::pNext
        size_t nIdle = 0;
    };
    static size_t ClassOf(size_t nSize);  // kClassSizes.size() for the heap

    std::array<Class, kClassSizes.size()> m_classes;
};

// Hands every ENet allocation of the process to one RaknetBlockPool. It is installed before main
// runs, so ENet never frees through the pool what it took from the heap: true once it is.
bool Raknet_EnetMemoryInstalled();
