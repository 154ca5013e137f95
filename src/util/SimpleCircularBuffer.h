#pragma once
#include <memory>
#include <utility>

#include "util/ContainerErrors.h"

namespace Util {

// Ring queue that doubles when full and never shrinks by itself, indexed from the oldest item
// (index 0). The battle connection's frame gate keeps frame-stamped messages in one of 128.
// Main thread only.
template <class T>
class SimpleCircularBuffer {
public:
    // Below 1: ArgumentOutOfRangeException("capacity", "must be positive").
    explicit SimpleCircularBuffer(int nCapacity) {
        if (nCapacity < 1) throw ArgumentOutOfRangeException("capacity", "must be positive");
        m_buffer = std::make_unique<T[]>(static_cast<size_t>(nCapacity));
        m_nCapacity = nCapacity;
        m_nHead = nCapacity - 1;
    }
    SimpleCircularBuffer(const SimpleCircularBuffer&) = delete;
    SimpleCircularBuffer& operator=(const SimpleCircularBuffer&) = delete;
    // A moved-from ring may only be destroyed or assigned to.
    SimpleCircularBuffer(SimpleCircularBuffer&&) noexcept = default;
    SimpleCircularBuffer& operator=(SimpleCircularBuffer&&) noexcept = default;

    int Count() const { return m_nCount; }
    int Capacity() const { return m_nCapacity; }
    // A new buffer of that length, filled oldest first; when it is smaller than Count the
    // newest items are dropped. Below 1: ArgumentOutOfRangeException("value", "must be positive").
    void SetCapacity(int nValue) {
        if (nValue < 1) throw ArgumentOutOfRangeException("value", "must be positive");
        if (nValue == m_nCapacity) return;
        auto fresh = std::make_unique<T[]>(static_cast<size_t>(nValue));
        int nCopied = 0;
        while (nCopied < nValue && m_nCount > 0) {
            TryDequeue(fresh[nCopied]);
            ++nCopied;
        }
        m_buffer = std::move(fresh);
        m_nCapacity = nValue;
        m_nCount = nCopied;
        m_nHead = nCopied - 1;
        if (m_nHead < 0) m_nHead = m_nCapacity - 1;  // empty: the next Enqueue lands in slot 0
        m_nTail = 0;
    }

    // Appends as the newest item, doubling the capacity first when full.
    void Enqueue(T item) {
        if (m_nCount == m_nCapacity) AllocateMore();
        m_nHead = (m_nHead + 1) % m_nCapacity;
        m_buffer[m_nHead] = std::move(item);
        ++m_nCount;
    }
    // The oldest item; T{} and false when empty.
    bool TryPeek(T& item) const {
        if (m_nCount == 0) {
            item = T{};
            return false;
        }
        item = m_buffer[m_nTail];
        return true;
    }
    bool TryDequeue(T& item) {
        if (m_nCount == 0) {
            item = T{};
            return false;
        }
        item = std::move(m_buffer[m_nTail]);
        m_buffer[m_nTail] = T{};
        m_nTail = (m_nTail + 1) % m_nCapacity;
        --m_nCount;
        return true;
    }
    // Empty: InvalidOperationException("queue exhausted").
    T Dequeue() {
        T item{};
        if (!TryDequeue(item)) throw InvalidOperationException("queue exhausted");
        return item;
    }
    // Forgets every item. The slots are also reset, so that a ring of owning pointers does not
    // keep dropped messages alive until their slot is reused.
    void Clear() {
        for (int i = 0; i < m_nCapacity; ++i) m_buffer[i] = T{};
        m_nHead = m_nCapacity - 1;
        m_nTail = 0;
        m_nCount = 0;
    }

    // Index 0 is the oldest item. Outside 0 .. Count - 1 a read gives T{} and a write is ignored.
    T Get(int nIndex) const {
        if (nIndex < 0 || nIndex >= m_nCount) return T{};
        return m_buffer[Slot(nIndex)];
    }
    void Set(int nIndex, T item) {
        if (nIndex < 0 || nIndex >= m_nCount) return;
        m_buffer[Slot(nIndex)] = std::move(item);
    }
    T operator[](int nIndex) const { return Get(nIndex); }

    // Removes item nIndex, keeping the order of the rest; ignored outside 0 .. Count - 1.
    void RemoveAt(int nIndex) {
        if (nIndex < 0 || nIndex >= m_nCount) return;
        for (int i = nIndex; i >= 1; --i) m_buffer[Slot(i)] = std::move(m_buffer[Slot(i - 1)]);
        T dropped{};
        TryDequeue(dropped);
    }

private:
    int Slot(int nIndex) const { return (m_nTail + nIndex) % m_nCapacity; }
    void AllocateMore() { SetCapacity(m_nCapacity * 2); }

    std::unique_ptr<T[]> m_buffer;
    int m_nCapacity = 0;  // length of m_buffer
    int m_nHead = 0;      // slot of the newest item
    int m_nTail = 0;      // slot of the oldest item
    int m_nCount = 0;
};

}  // namespace Util
