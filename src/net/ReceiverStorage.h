#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_SHELF_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_SHELF_ASAN 1
#endif
#ifdef MORVANE_SHELF_ASAN
#include <sanitizer/asan_interface.h>
// A waiting block is poisoned, so the sanitizer still reports a receiver used after its drop.
#define MORVANE_SHELF_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MORVANE_SHELF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MORVANE_SHELF_POISON(p, n) ((void)(p), (void)(n))
#define MORVANE_SHELF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace NetDriver {

// The memory of receivers made beyond their id's pool. A burst of one message kind (frame-stamped
// messages waiting for their frame, one per fighter) needs more receivers than the pool keeps
// idle; those beyond it are dropped when they come back, and the next burst makes new ones. Their
// blocks wait here instead of going back to the heap, so a new receiver is built in the memory of
// a dropped one: the pool still keeps at most its few idle receivers, each made anew.
// Blocks of one size serve every receiver kind of that size. Any thread: receivers are made on the
// receiving thread and dropped on the main thread.
template <size_t Size, size_t Align>
class ReceiverBlockShelf {
public:
    static constexpr size_t kCapacity = 64;  // blocks kept; more go back to the heap

    static ReceiverBlockShelf& Instance() {
        // Never destroyed: a receiver may still be dropped while statics go away.
        static ReceiverBlockShelf* s_pShelf = new ReceiverBlockShelf();
        return *s_pShelf;
    }
    void* Take() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_lstFree.empty()) {
                void* p = m_lstFree.back();
                m_lstFree.pop_back();
                MORVANE_SHELF_UNPOISON(p, Size);
                return p;
            }
        }
        return ::operator new(Size);
    }
    void Give(void* p) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_lstFree.size() < kCapacity) {
                MORVANE_SHELF_POISON(p, Size);
                m_lstFree.push_back(p);
                return;
            }
        }
        ::operator delete(p);
    }
    size_t FreeCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lstFree.size();
    }

private:
    static_assert(Align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "receivers need no extended alignment");
    ReceiverBlockShelf() { m_lstFree.reserve(kCapacity); }
    mutable std::mutex m_mutex;
    std::vector<void*> m_lstFree;
};

// Hands single objects' memory to and from their size's shelf (shared_ptr's block for one
// receiver); anything else goes to the heap as usual.
template <class T>
struct ReceiverAllocator {
    using value_type = T;
    using Shelf = ReceiverBlockShelf<sizeof(T), alignof(T)>;

    ReceiverAllocator() = default;
    template <class U>
    ReceiverAllocator(const ReceiverAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n != 1) return std::allocator<T>{}.allocate(n);
        return static_cast<T*>(Shelf::Instance().Take());
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n != 1) {
            std::allocator<T>{}.deallocate(p, n);
            return;
        }
        Shelf::Instance().Give(p);
    }
    template <class U>
    bool operator==(const ReceiverAllocator<U>&) const noexcept {
        return true;
    }
};

// The messages of receivers gone with their storage: a new receiver of the kind takes one over,
// emptied, so its first reads fill lists and texts that already have their room. Any thread.
template <class Msg>
class MessageShelf {
public:
    static constexpr size_t kCapacity = 16;  // messages kept; more go with their receivers

    static MessageShelf& Instance() {
        static MessageShelf* s_pShelf = new MessageShelf();  // never destroyed, as the blocks' shelf
        return *s_pShelf;
    }
    // Moves a kept message into msg (emptied by its Clear); false when none waits.
    bool TakeInto(Msg& msg) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_lstKept.empty()) return false;
            msg = std::move(m_lstKept.back());
            m_lstKept.pop_back();
        }
        msg.Clear();
        return true;
    }
    void Give(Msg&& msg) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lstKept.size() < kCapacity) m_lstKept.push_back(std::move(msg));
    }
    size_t KeptCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lstKept.size();
    }

private:
    MessageShelf() { m_lstKept.reserve(kCapacity); }
    mutable std::mutex m_mutex;
    std::vector<Msg> m_lstKept;
};

// A receive wrapper T (one with its message in `msg`) that starts from a kept message and leaves
// its own message behind when it goes.
template <class T>
class ReusingReceiver final : public T {
public:
    using Msg = decltype(T::msg);
    ReusingReceiver() { MessageShelf<Msg>::Instance().TakeInto(this->msg); }
    ~ReusingReceiver() override { MessageShelf<Msg>::Instance().Give(std::move(this->msg)); }
    ReusingReceiver(const ReusingReceiver&) = delete;
    ReusingReceiver& operator=(const ReusingReceiver&) = delete;
};

// A new receiver of kind T, its object and count in one block from the shelf of its size.
template <class T>
std::shared_ptr<T> MakeReceiver() {
    return std::allocate_shared<T>(ReceiverAllocator<T>{});
}

}  // namespace NetDriver
