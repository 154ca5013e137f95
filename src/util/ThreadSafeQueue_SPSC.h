#pragma once
#include <atomic>
#include <memory>

#include "util/ContainerErrors.h"

namespace Util {

// Fixed-capacity ring for exactly one producer thread and one consumer thread: received
// messages from a network thread to the main thread (512), send buffers (8), pooled receivers
// (2, used under the pool's lock). Never allocates after construction; neither side blocks the
// other, except that Clear() spins while an enqueue is storing its item.
//
// -- producer thread --  TryEnqueue
// -- consumer thread --  TryDequeue, Clear, Count
template <class T>
class ThreadSafeQueue_SPSC {
public:
    // A capacity below 1 cannot hold anything and would divide by zero: refused.
    explicit ThreadSafeQueue_SPSC(int nCapacity)
        : m_nCapacity(nCapacity > 0 ? nCapacity : throw ArgumentOutOfRangeException("capacity", "must be positive")),
          m_array(std::make_unique<T[]>(static_cast<size_t>(nCapacity))) {}

    ThreadSafeQueue_SPSC(const ThreadSafeQueue_SPSC&) = delete;
    ThreadSafeQueue_SPSC& operator=(const ThreadSafeQueue_SPSC&) = delete;

    int Capacity() const { return m_nCapacity; }
    // The current count, read without waiting; a snapshot when the other side is active.
    int Count() const { return m_nSize.load(std::memory_order_acquire); }

    // Producer. False when full, and also when a Clear() is running: the item is then not
    // stored and stays with the caller, whose retry applies (an accepted-and-dropped item
    // would be lost without a trace).
    bool TryEnqueue(T item) {
        // Acquire pairs with the consumer's release in TryDequeue: the slot it emptied is ours.
        if (m_nSize.load(std::memory_order_acquire) >= m_nCapacity) return false;
        int nExpected = 0;
        if (!m_nClearFlag.compare_exchange_strong(nExpected, 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
            return false;
        }
        m_array[m_nTail] = std::move(item);
        m_nTail = (m_nTail + 1) % m_nCapacity;
        // Release publishes the stored item before the new count.
        m_nSize.fetch_add(1, std::memory_order_release);
        m_nClearFlag.store(0, std::memory_order_release);
        return true;
    }

    // Consumer. False (and item reset to T{}) when empty; otherwise the oldest item.
    bool TryDequeue(T& item) {
        // The count is read before the slot: acquire makes the producer's store visible.
        if (m_nSize.load(std::memory_order_acquire) == 0) {
            item = T{};
            return false;
        }
        item = std::move(m_array[m_nHead]);
        m_array[m_nHead] = T{};
        m_nHead = (m_nHead + 1) % m_nCapacity;
        m_nSize.fetch_sub(1, std::memory_order_release);
        return true;
    }

    // Consumer. Drops every item and resets the ring; waits out an enqueue in progress.
    void Clear() {
        int nExpected = 0;
        while (!m_nClearFlag.compare_exchange_weak(nExpected, 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed)) {
            nExpected = 0;
        }
        const int nSize = m_nSize.load(std::memory_order_acquire);
        for (int i = 0; i < nSize; ++i) m_array[(m_nHead + i) % m_nCapacity] = T{};
        m_nHead = 0;
        m_nTail = 0;
        m_nSize.store(0, std::memory_order_release);
        m_nClearFlag.store(0, std::memory_order_release);
    }

private:
    const int m_nCapacity;
    std::unique_ptr<T[]> m_array;
    int m_nHead = 0;                    // next slot to take; consumer only (and Clear)
    int m_nTail = 0;                    // next slot to fill; producer only (and Clear, under the flag)
    std::atomic<int> m_nSize{0};        // items held; the hand-over point between the threads
    std::atomic<int> m_nClearFlag{0};   // 1 while the producer stores an item or a Clear runs
};

}  // namespace Util
