#include "net/SocketReceiverFactory.h"

#include <string>

#include "net/NetErrors.h"

namespace NetDriver {

IReceiverPtr SocketReceiverFactory::CreateReceiver(int msgID) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_dicReceiver.find(msgID);
        if (it != m_dicReceiver.end() && it->second.nCount > 0) {
            Pool& pool = it->second;
            IReceiverPtr receiver = std::move(pool.slots[pool.nHead]);
            pool.nHead = (pool.nHead + 1) % kPoolSize;
            --pool.nCount;
            return receiver;
        }
    }
    return _GetReceiver(msgID);
}

void SocketReceiverFactory::RecycleReceiver(int msgID, IReceiverPtr handler) {
    if (!handler) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    Pool& pool = m_dicReceiver[msgID];
    if (pool.nCount < kPoolSize) {
        pool.slots[(pool.nHead + pool.nCount) % kPoolSize] = std::move(handler);
        ++pool.nCount;
    }
}

void SocketReceiverFactory::MakePools(const std::vector<int>& lstIds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dicReceiver.reserve(m_dicReceiver.size() + lstIds.size());
    for (const int nId : lstIds) m_dicReceiver.try_emplace(nId);
}

void SocketReceiverFactory::WarmPools(const std::vector<int>& lstIds) {
    // More receivers, let go together at the end: where their kinds keep the memory of dropped
    // receivers, those of a first burst (the first still waiting for its frame) are built in it.
    // Held until every id has its own: kinds of one size share that memory, and a spare let go
    // early would only be taken again by the next kind's.
    std::vector<IReceiverPtr> lstSpares;
    lstSpares.reserve(lstIds.size() * kWarmSpares);
    for (const int nId : lstIds) {
        if (PooledCount(nId) > 0) continue;
        RecycleReceiver(nId, _GetReceiver(nId));
        for (size_t i = 0; i < kWarmSpares; ++i) lstSpares.push_back(_GetReceiver(nId));
    }
}

void SocketReceiverFactory::Dispose() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dicReceiver.clear();
}

size_t SocketReceiverFactory::PooledCount(int msgID) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_dicReceiver.find(msgID);
    return it == m_dicReceiver.end() ? 0 : it->second.nCount;
}

IReceiverPtr SocketReceiverFactory::_GetReceiver(int msgID) {
    throw NotImplementedError("SocketReceiverFactory::_GetReceiver " + std::to_string(msgID));
}

}  // namespace NetDriver
