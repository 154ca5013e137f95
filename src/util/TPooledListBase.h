#pragma once
#include <algorithm>
#include <memory>

#include "util/ContainerErrors.h"

namespace Util {

// Base of the unordered array lists: items sit in slots 0 .. size() - 1 of one buffer that
// only grows (4 slots at first, doubling) and that users read directly by index. Removal
// moves the last item into the hole, so it moves at most one item and does not keep order.
// Main thread only.
template <class T>
class TPooledListBase {
public:
    static constexpr int defaultCapacity = 4;

    virtual ~TPooledListBase() = default;

    // Index of the added item, or -1 when the list refuses it.
    virtual int Add(T item) = 0;
    virtual bool Contains(const T& item) const = 0;
    virtual bool Remove(const T& item) = 0;
    virtual void RemoveAt(int nIndex) = 0;

    int size() const { return m_buffer ? m_nEndIndex : 0; }
    int EndIndex() const { return m_nEndIndex; }
    int Capacity() const { return m_nCapacity; }
    // The buffer for direct reading, nullptr before the first allocation.
    T* buffer() { return m_buffer.get(); }
    const T* buffer() const { return m_buffer.get(); }
    // Items 0 .. size() - 1; no range check, as with the buffer itself.
    T& operator[](int i) { return m_buffer[i]; }
    const T& operator[](int i) const { return m_buffer[i]; }
    T* begin() { return m_buffer.get(); }
    T* end() { return m_buffer.get() + size(); }
    const T* begin() const { return m_buffer.get(); }
    const T* end() const { return m_buffer.get() + size(); }

    // Twice the current length (at least 4), the held items copied to the start.
    void AllocateMore() {
        const int nNew = m_buffer ? std::max(m_nCapacity * 2, defaultCapacity) : defaultCapacity;
        auto fresh = std::make_unique<T[]>(static_cast<size_t>(nNew));
        if (m_buffer && m_nEndIndex > 0) std::move(m_buffer.get(), m_buffer.get() + m_nCapacity, fresh.get());
        m_buffer = std::move(fresh);
        m_nCapacity = nNew;
    }
    // Every slot back to T{} and the count to 0; the buffer stays.
    void Clear() {
        for (int i = 0; i < m_nCapacity; ++i) m_buffer[i] = T{};
        m_nEndIndex = 0;
    }
    // Count 0 and the buffer dropped; the next Add allocates 4 slots.
    void Release() {
        m_buffer.reset();
        m_nCapacity = 0;
        m_nEndIndex = 0;
    }

protected:
    TPooledListBase() : m_buffer(std::make_unique<T[]>(defaultCapacity)), m_nCapacity(defaultCapacity) {}
    // Negative: refused. 0: no buffer until the first Add.
    explicit TPooledListBase(int nCapacity) {
        if (nCapacity < 0) throw ArgumentOutOfRangeException("capacity", "capacity");
        if (nCapacity > 0) {
            m_buffer = std::make_unique<T[]>(static_cast<size_t>(nCapacity));
            m_nCapacity = nCapacity;
        }
    }
    TPooledListBase(const TPooledListBase& o) { CopyFrom(o); }
    TPooledListBase& operator=(const TPooledListBase& o) {
        if (this != &o) CopyFrom(o);
        return *this;
    }
    TPooledListBase(TPooledListBase&&) noexcept = default;
    TPooledListBase& operator=(TPooledListBase&&) noexcept = default;

    // Stores at EndIndex, growing first when there is no free slot; returns the index.
    int Append(T item) {
        if (!m_buffer || m_nEndIndex >= m_nCapacity) AllocateMore();
        m_buffer[m_nEndIndex] = std::move(item);
        return m_nEndIndex++;
    }
    // Moves the last item into slot nIndex and sets the freed last slot to `empty`.
    void SwapRemove(int nIndex, const T& empty) {
        const int nLast = m_nEndIndex - 1;
        if (nIndex != nLast) m_buffer[nIndex] = std::move(m_buffer[nLast]);
        m_buffer[nLast] = empty;
        m_nEndIndex = nLast;
    }

    std::unique_ptr<T[]> m_buffer;  // absent until the first allocation
    int m_nCapacity = 0;            // length of m_buffer
    int m_nEndIndex = 0;            // items held (EndIndex)

private:
    void CopyFrom(const TPooledListBase& o) {
        m_buffer.reset();
        if (o.m_buffer) {
            m_buffer = std::make_unique<T[]>(static_cast<size_t>(o.m_nCapacity));
            std::copy(o.m_buffer.get(), o.m_buffer.get() + o.m_nCapacity, m_buffer.get());
        }
        m_nCapacity = o.m_nCapacity;
        m_nEndIndex = o.m_nEndIndex;
    }
};

}  // namespace Util
