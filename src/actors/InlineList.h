#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {

// A list in insertion order that holds its first N entries in itself and only the rest on the
// heap: for per-actor lists that mostly hold a few entries and are first filled mid-fight, where
// a plain vector's first push would take the heap in a settled frame. The heap part keeps its
// room when cleared. Erasing keeps the others' order. Main thread only, like its owners.
template <class T, size_t N>
class InlineList {
    static_assert(N > 0 && N < 256);

public:
    static constexpr size_t kInline = N;
    size_t size() const { return m_nInline + m_lstMore.size(); }
    bool empty() const { return m_nInline == 0; }
    size_t capacity() const { return N + m_lstMore.capacity(); }
    // Room for nCount in all, so adding up to it takes no heap.
    void reserve(size_t nCount) {
        if (nCount > N) m_lstMore.reserve(nCount - N);
    }
    T& operator[](size_t i) { return i < N ? m_aInline[i] : m_lstMore[i - N]; }
    const T& operator[](size_t i) const { return i < N ? m_aInline[i] : m_lstMore[i - N]; }
    void push_back(const T& value) {
        if (m_nInline < N) m_aInline[m_nInline++] = value;
        else m_lstMore.push_back(value);
    }
    void erase_at(size_t nIndex) {
        const size_t nCount = size();
        if (nIndex >= nCount) return;
        for (size_t i = nIndex + 1; i < nCount; ++i) (*this)[i - 1] = (*this)[i];
        pop_back();
    }
    // Drops the entries pred picks, keeping the others' order.
    template <class Pred>
    void erase_if(Pred pred) {
        const size_t nCount = size();
        size_t nKept = 0;
        for (size_t i = 0; i < nCount; ++i) {
            if (pred((*this)[i])) continue;
            if (nKept != i) (*this)[nKept] = (*this)[i];
            ++nKept;
        }
        while (size() > nKept) pop_back();
    }
    void pop_back() {
        if (!m_lstMore.empty()) m_lstMore.pop_back();
        else if (m_nInline > 0) m_aInline[--m_nInline] = T{};  // a dropped entry keeps nothing alive or named
    }
    void clear() {
        for (size_t i = 0; i < m_nInline; ++i) m_aInline[i] = T{};
        m_nInline = 0;
        m_lstMore.clear();
    }

private:
    std::array<T, N> m_aInline{};
    uint8_t m_nInline = 0;   // inline entries in use; m_lstMore is empty until all N are
    std::vector<T> m_lstMore;
};

}  // namespace Engine
