#pragma once
#include "util/TPooledListBase.h"

namespace Util {

// Pooled list of references (raw or smart pointers): a null slot means empty, and null is
// never stored. Items match by the pointer's own ==, that is by identity.
template <class T>
class TPooledList : public TPooledListBase<T> {
    using Base = TPooledListBase<T>;

public:
    TPooledList() = default;
    explicit TPooledList(int nCapacity) : Base(nCapacity) {}

    // -1 and no change for null.
    int Add(T item) override {
        if (item == nullptr) return -1;
        return Base::Append(std::move(item));
    }
    bool Contains(const T& item) const override { return IndexOf(item) >= 0; }
    // False for null and for an item not held; otherwise the last item fills the hole.
    bool Remove(const T& item) override {
        if (item == nullptr) return false;
        const int nIndex = IndexOf(item);
        if (nIndex < 0) return false;
        Base::SwapRemove(nIndex, T{});
        return true;
    }
    // Ignored outside 0 .. size() - 1 and on an empty slot.
    void RemoveAt(int nIndex) override {
        if (!this->m_buffer || nIndex < 0 || nIndex >= this->m_nEndIndex) return;
        if (this->m_buffer[nIndex] == nullptr) return;
        Base::SwapRemove(nIndex, T{});
    }
    // First slot holding item, -1 when none.
    int IndexOf(const T& item) const {
        if (!this->m_buffer || item == nullptr) return -1;
        for (int i = 0; i < this->m_nEndIndex; ++i)
            if (this->m_buffer[i] != nullptr && this->m_buffer[i] == item) return i;
        return -1;
    }
};

}  // namespace Util
