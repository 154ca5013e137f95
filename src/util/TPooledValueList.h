#pragma once
#include "util/TPooledListBase.h"

namespace Util {

// Pooled list of values. defaultValue marks an empty slot: freed slots are set to it. It can
// still be added as an item (Add accepts every value); RemoveAt then treats that slot as empty
// while Remove(defaultValue) removes it. The terrain keeps two of these: ints, 32, -1.
template <class T>
class TPooledValueList : public TPooledListBase<T> {
    using Base = TPooledListBase<T>;

public:
    TPooledValueList() = default;
    TPooledValueList(int nCapacity, T defValue) : Base(nCapacity), m_defaultValue(std::move(defValue)) {}

    const T& defaultValue() const { return m_defaultValue; }

    int Add(T item) override { return Base::Append(std::move(item)); }
    bool Contains(const T& item) const override { return IndexOf(item) >= 0; }
    bool Remove(const T& item) override {
        const int nIndex = IndexOf(item);
        if (nIndex < 0) return false;
        Base::SwapRemove(nIndex, m_defaultValue);
        return true;
    }
    // Ignored outside 0 .. size() - 1 and on a slot holding the default value.
    void RemoveAt(int nIndex) override {
        if (!this->m_buffer || nIndex < 0 || nIndex >= this->m_nEndIndex) return;
        if (this->m_buffer[nIndex] == m_defaultValue) return;
        Base::SwapRemove(nIndex, m_defaultValue);
    }
    int IndexOf(const T& item) const {
        if (!this->m_buffer) return -1;
        for (int i = 0; i < this->m_nEndIndex; ++i)
            if (this->m_buffer[i] == item) return i;
        return -1;
    }

private:
    T m_defaultValue{};
};

}  // namespace Util
