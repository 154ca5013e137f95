#pragma once
#include <memory>
#include <vector>

#include "platform/engine/KeptBlocks.h"

namespace Engine {

// Records of the load path given back are reset (T::ResetForReuse) and kept with their names'
// and lists' storage for the next of their kind: each bundle open took its records and their
// names anew. A record comes back when its last holder lets it go; at most kMaxKept are kept.
// Main thread only.
template <class T, size_t kMaxKept = 32>
class KeptRecords {
public:
    // A kept record, or fnNew()'s when none is kept.
    template <class New>
    static std::shared_ptr<T> Take(New fnNew) {
        auto& lst = Free();
        T* p = nullptr;
        if (lst.empty()) {
            p = fnNew();
        } else {
            p = lst.back();
            lst.pop_back();
        }
        return std::shared_ptr<T>(p, GiveBack{}, Platform::KeptBlocks<T>{});  // on a failure it gives p back itself
    }

private:
    static std::vector<T*>& Free() {
        // Never destroyed (a record may go at exit), with room for all it keeps: a record given
        // back in any frame never grows it.
        static auto* pFree = [] {
            auto* p = new std::vector<T*>();
            p->reserve(kMaxKept);
            return p;
        }();
        return *pFree;
    }
    struct GiveBack {
        void operator()(T* p) const noexcept {
            // Reset first: what the record held may give back records of its own.
            p->ResetForReuse();
            auto& lst = Free();
            if (lst.size() < kMaxKept) {
                lst.push_back(p);  // within the reserved room: cannot throw
                return;
            }
            delete p;
        }
    };
};

}  // namespace Engine
