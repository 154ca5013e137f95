#pragma once
#include <cstddef>
#include <new>
#include <vector>

namespace Platform {

// An allocator for std::allocate_shared and shared handles with a deleter: the single blocks
// it gives back are kept (up to kMaxKept per block type) for the next record of that kind, so
// records that come and go with each load or routine stop taking the heap once warm. Main
// thread only. The kept lists are never destroyed: a record may be let go while the program ends.
template <class T>
struct KeptBlocks {
    using value_type = T;
    static constexpr size_t kMaxKept = 64;

    KeptBlocks() = default;
    template <class U>
    KeptBlocks(const KeptBlocks<U>&) noexcept {}

    T* allocate(size_t n) {
        auto& lst = Free();
        if (n == 1 && !lst.empty()) {
            void* p = lst.back();
            lst.pop_back();
            return static_cast<T*>(p);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        auto& lst = Free();
        if (n == 1 && lst.size() < kMaxKept) {
            try {
                lst.push_back(p);
                return;
            } catch (...) {
            }
        }
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const KeptBlocks<U>&) const noexcept { return true; }

private:
    // Room for every kept block from the start: a block handed back (in any frame) then never
    // grows the list.
    static std::vector<void*>& Free() {
        static auto* pFree = [] {
            auto* p = new std::vector<void*>();
            p->reserve(kMaxKept);
            return p;
        }();
        return *pFree;
    }
};

}  // namespace Platform
