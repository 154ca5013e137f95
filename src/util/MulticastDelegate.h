#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Util {

// A list of subscribers keyed by their owner. Adding and removing swap the whole list in one
// compare-and-swap, so a list being invoked is never changed under the caller: a subscriber
// added or removed during an invocation takes effect from the next one. Any thread.
template <class Sig>
class MulticastDelegate {
public:
    using Fn = std::function<Sig>;
    struct Entry {
        const void* pKey;  // the subscriber's owner; one entry per key
        Fn fn;
    };
    using List = std::vector<Entry>;

    // Replaces the entry of the same key, if any.
    void Add(const void* pKey, Fn fn) {
        Swap([&](List& l) {
            Drop(l, pKey);
            l.push_back({pKey, std::move(fn)});
        });
    }
    void Remove(const void* pKey) {
        Swap([&](List& l) { Drop(l, pKey); });
    }
    void Clear() { m_list.store(std::make_shared<const List>()); }
    std::shared_ptr<const List> Snapshot() const { return m_list.load(); }
    bool Empty() const { return m_list.load()->empty(); }

private:
    static void Drop(List& l, const void* pKey) {
        std::erase_if(l, [&](const Entry& e) { return e.pKey == pKey; });
    }
    template <class Edit>
    void Swap(Edit&& edit) {
        std::shared_ptr<const List> old = m_list.load();
        std::shared_ptr<const List> next;
        do {
            auto copy = std::make_shared<List>(*old);
            edit(*copy);
            next = std::move(copy);
        } while (!m_list.compare_exchange_weak(old, next));
    }

    std::atomic<std::shared_ptr<const List>> m_list{std::make_shared<const List>()};
};

}  // namespace Util
