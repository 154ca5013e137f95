#pragma once
#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "net/IReceiver.h"

namespace NetDriver {

// Message id -> receiver, with a small pool of idle receivers per id (at most kPoolSize). The
// receiving thread takes from the pools and the main thread recycles into them; the one lock on
// the table covers lookups, insertions, takes, offers and clearing.
class SocketReceiverFactory {
public:
    static constexpr size_t kPoolSize = 2;
    static constexpr size_t kWarmSpares = 2;  // receivers per id made and let go by WarmPools

    SocketReceiverFactory() = default;
    virtual ~SocketReceiverFactory() = default;

    // A pooled receiver of the id when there is one, else _GetReceiver (null for an unknown id).
    IReceiverPtr CreateReceiver(int msgID);
    // Offers the receiver to its id's pool; a full pool drops it.
    void RecycleReceiver(int msgID, IReceiverPtr handler);
    void Dispose();
    size_t PooledCount(int msgID) const;

protected:
    // Empty pools for the ids a factory knows, made with it: the first receiver of an id to come
    // back then finds its pool without the heap, in whatever frame that is.
    void MakePools(const std::vector<int>& lstIds);
    // One idle receiver in each id's pool, made with the factory (while the link is set up): the
    // first message of a kind, which may come in any frame of a battle, then finds its receiver
    // ready. kWarmSpares more are made and let go, for receivers that keep dropped ones' memory.
    // A derived factory calls it from its constructor, once _GetReceiver is its own.
    void WarmPools(const std::vector<int>& lstIds);
    // A new wrapper for the id. The base throws NotImplementedError: the factory is abstract.
    virtual IReceiverPtr _GetReceiver(int msgID);

private:
    // A fixed ring of idle receivers, oldest first: taking and offering never allocate.
    struct Pool {
        std::array<IReceiverPtr, kPoolSize> slots;
        size_t nHead = 0;
        size_t nCount = 0;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<int, Pool> m_dicReceiver;  // idle receivers per id
};

}  // namespace NetDriver
