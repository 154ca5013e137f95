#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <vector>

namespace Config {

// A row's list of int32 values. Table lists hold one to three ids as a rule: those stay inside
// the row, so a table of many rows decodes, copies and frees without one allocation per row. A
// longer list moves to the heap. Moving or copying a row takes its values with it; nothing
// points outside the list.
class Int32List {
public:
    using value_type = int32_t;
    using size_type = size_t;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;
    using reference = int32_t&;
    using const_reference = const int32_t&;

    static constexpr uint32_t kInline = 4;

    Int32List() noexcept {}
    Int32List(std::initializer_list<int32_t> values) { assign(values.begin(), values.end()); }
    Int32List(const std::vector<int32_t>& values) { assign(values.data(), values.data() + values.size()); }  // NOLINT: as a vector converts
    Int32List(const Int32List& other) { assign(other.begin(), other.end()); }
    Int32List(Int32List&& other) noexcept { TakeFrom(other); }
    ~Int32List() { Free(); }

    Int32List& operator=(const Int32List& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    Int32List& operator=(Int32List&& other) noexcept {
        if (this != &other) {
            Free();
            TakeFrom(other);
        }
        return *this;
    }
    Int32List& operator=(std::initializer_list<int32_t> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    Int32List& operator=(const std::vector<int32_t>& values) {
        assign(values.data(), values.data() + values.size());
        return *this;
    }

    size_t size() const noexcept { return m_nSize; }
    size_t capacity() const noexcept { return m_nCapacity; }
    bool empty() const noexcept { return m_nSize == 0; }
    int32_t* data() noexcept { return OnHeap() ? m_pHeap : m_aInline; }
    const int32_t* data() const noexcept { return OnHeap() ? m_pHeap : m_aInline; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + m_nSize; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + m_nSize; }
    int32_t& operator[](size_t i) noexcept { return data()[i]; }
    const int32_t& operator[](size_t i) const noexcept { return data()[i]; }
    int32_t& front() noexcept { return data()[0]; }
    const int32_t& front() const noexcept { return data()[0]; }
    int32_t& back() noexcept { return data()[m_nSize - 1]; }
    const int32_t& back() const noexcept { return data()[m_nSize - 1]; }

    // Keeps the storage, as a vector's clear does: a row parsed into again reuses it.
    void clear() noexcept { m_nSize = 0; }
    void pop_back() noexcept { --m_nSize; }
    void reserve(size_t nCount) {
        if (nCount > m_nCapacity) Grow(nCount);
    }
    void push_back(int32_t n) {
        if (m_nSize == m_nCapacity) Grow(static_cast<size_t>(m_nSize) + 1);
        data()[m_nSize++] = n;
    }
    // Makes n more values at the end and gives the first of them, unset: a decoder writes them
    // in place, and gives back with resize_down what it did not fill.
    int32_t* extend(size_t n) {
        reserve(m_nSize + n);
        int32_t* p = data() + m_nSize;
        m_nSize = static_cast<uint32_t>(m_nSize + n);
        return p;
    }
    void resize_down(size_t n) noexcept {
        if (n < m_nSize) m_nSize = static_cast<uint32_t>(n);
    }
    // Appends [pFirst, pLast), which may lie inside this list (a row merged with itself).
    void append(const int32_t* pFirst, const int32_t* pLast) {
        const size_t n = static_cast<size_t>(pLast - pFirst);
        if (n == 0) return;
        if (m_nSize + n > m_nCapacity) {
            const int32_t* pOld = data();
            const std::less<const int32_t*> before;
            const bool bInside = !before(pFirst, pOld) && before(pFirst, pOld + m_nSize);
            const size_t nOffset = bInside ? static_cast<size_t>(pFirst - pOld) : 0;
            Grow(m_nSize + n);
            if (bInside) pFirst = data() + nOffset;  // the values moved with the storage
        }
        std::memmove(data() + m_nSize, pFirst, n * sizeof(int32_t));
        m_nSize = static_cast<uint32_t>(m_nSize + n);
    }
    void assign(const int32_t* pFirst, const int32_t* pLast) {
        m_nSize = 0;
        append(pFirst, pLast);
    }

    friend bool operator==(const Int32List& a, const Int32List& b) noexcept { return Same(a.begin(), a.size(), b.begin(), b.size()); }
    friend bool operator==(const Int32List& a, const std::vector<int32_t>& b) noexcept {
        return Same(a.begin(), a.size(), b.data(), b.size());
    }

private:
    bool OnHeap() const noexcept { return m_nCapacity > kInline; }
    static bool Same(const int32_t* a, size_t na, const int32_t* b, size_t nb) noexcept {
        return na == nb && (na == 0 || std::memcmp(a, b, na * sizeof(int32_t)) == 0);
    }
    void Grow(size_t nNeeded) {
        if (nNeeded > std::numeric_limits<uint32_t>::max() / 2) throw std::bad_alloc();
        const size_t nCapacity = std::max<size_t>(nNeeded, static_cast<size_t>(m_nCapacity) * 2);
        auto* pNew = new int32_t[nCapacity];
        if (m_nSize != 0) std::memcpy(pNew, data(), m_nSize * sizeof(int32_t));
        Free();
        m_pHeap = pNew;
        m_nCapacity = static_cast<uint32_t>(nCapacity);
    }
    void Free() noexcept {
        if (OnHeap()) delete[] m_pHeap;
        m_nCapacity = kInline;
    }
    void TakeFrom(Int32List& other) noexcept {
        m_nSize = other.m_nSize;
        m_nCapacity = other.m_nCapacity;
        if (other.OnHeap()) {
            m_pHeap = other.m_pHeap;
        } else {
            std::memcpy(m_aInline, other.m_aInline, sizeof(m_aInline));
        }
        other.m_nSize = 0;
        other.m_nCapacity = kInline;
    }

    uint32_t m_nSize = 0;
    uint32_t m_nCapacity = kInline;
    union {
        int32_t m_aInline[kInline] = {};
        int32_t* m_pHeap;
    };
};

}  // namespace Config
