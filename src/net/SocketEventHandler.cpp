#include "net/SocketEventHandler.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <exception>
#include <thread>
#include <typeinfo>

#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "net/BaseStructRecv.h"
#include "net/Connection.h"
#include "net/NetErrors.h"
#include "net/SocketReceiverFactory.h"

namespace NetDriver {

SocketEventHandler::SocketEventHandler(Connection* connection) : m_context(connection) {}

SocketEventHandler::~SocketEventHandler() = default;

void SocketEventHandler::SetContext(Connection* pContext) {
    Connection* pOld = m_context.load(std::memory_order_acquire);
    if (pOld != nullptr) {
        OnRemoveContext(pOld);
    }
    m_context.store(pContext, std::memory_order_release);
}

void SocketEventHandler::SetEnable(bool bEnable) {
    if (m_enable == bEnable) {
        return;
    }
    m_enable = bEnable;
    if (bEnable) {
        OnEnable();
    } else {
        OnDisable();
    }
}

void SocketEventHandler::OnRemoveContext(Connection*) {}

bool SocketEventHandler::Initialize() { return true; }

void SocketEventHandler::Dispose() {
    Clear();
    Connection* pContext = m_context.load(std::memory_order_acquire);
    if (pContext != nullptr) {
        OnRemoveContext(pContext);
    }
    m_context.store(nullptr, std::memory_order_release);
}

void SocketEventHandler::Clear() {
    mSafeQueue.Clear();
    m_bClosing.store(false, std::memory_order_release);
}

void SocketEventHandler::OnRead(const uint8_t*, int, int) {}
void SocketEventHandler::OnRead(const uint8_t*, int, uint16_t) {}
void SocketEventHandler::OnStartConnect() {}
void SocketEventHandler::OnConnected() {}
void SocketEventHandler::OnConnectFail(SocketErrorType) {}
void SocketEventHandler::OnSocketException() {}

void SocketEventHandler::OnTimeout(SocketErrorType) {
    if (Connection* pContext = Context()) {
        pContext->Reconnect();
    }
}

void SocketEventHandler::OnDisconnect(SocketErrorType) {}

void SocketEventHandler::OnUpdate(float) {
    // Read the count once: entries queued while we drain belong to the next frame, so a fast
    // producer cannot keep the main thread here.
    const int nCount = mSafeQueue.Count();
    for (int i = 0; i < nCount && !m_bLeft; ++i) {
        IReceiverPtr msg;
        if (!mSafeQueue.TryDequeue(msg)) {
            break;
        }
        ProcessMsg(std::move(msg));
    }
}

void SocketEventHandler::ProcessMsg(IReceiverPtr msg) {
    if (!msg) {
        return;
    }
    const int nMsgID = msg->MsgID();
    Engine::IGameInstance::RunningCall call;  // a script may leave the world from this message's notices
    try {
        if (!m_bLeft) msg->Process();
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("ProcessMsg {0} error: {1}", nMsgID, e.what());
    } catch (...) {
        MLOG_ERROR_FMT("ProcessMsg {0} error", nMsgID);
    }
    Connection* pContext = Context();
    if (pContext != nullptr && pContext->ReceiverFactory() != nullptr) {
        pContext->ReceiverFactory()->RecycleReceiver(nMsgID, std::move(msg));
    }
}

void SocketEventHandler::Enqueue(IReceiverPtr pReceriverMeta) {
    while (!mSafeQueue.TryEnqueue(pReceriverMeta)) {
        if (m_bClosing.load(std::memory_order_acquire)) {
            return;  // the link is being torn down; what was queued would be dropped anyway
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kFullQueueSleepMs));
    }
    SignalQueued();
}

namespace {
// The futex word is the low 32 bits of a std::atomic<uint32_t>, which is lock-free and holds
// just the value on Linux.
long Futex(std::atomic<uint32_t>& word, int nOp, uint32_t nValue, const timespec* pTimeout) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    return ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), nOp, nValue, pTimeout, nullptr, 0);
}
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
}  // namespace

void SocketEventHandler::SignalQueued() {
    // Bumped before the waiters are counted, and the waiter counts itself before it reads the
    // word again (both sequentially consistent): either this load sees the waiter and wakes it,
    // or the waiter's futex call finds the word changed and does not sleep. No wake is lost.
    m_nQueuedSignal.fetch_add(1, std::memory_order_seq_cst);
    if (m_nQueueWaiters.load(std::memory_order_seq_cst) > 0) Futex(m_nQueuedSignal, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

bool SocketEventHandler::WaitForQueued(int nLimitMs) {
    if (mSafeQueue.Count() > 0) return true;
    if (nLimitMs <= 0) return false;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(nLimitMs);
    // A reply on a local link comes within tens of microseconds: looked for a short while before
    // sleeping, it is taken without the wake-up of a sleeping core, which a loaded or virtual
    // machine can delay by hundreds of microseconds.
    // First with a pause per look (a yield is a system call and costs a third of a round trip at
    // the median), then yielding: the receiving thread, woken by the reply, may have been put on
    // this very core, where pausing would hold it off until the looking ends.
    const auto pauseEnd = start + std::chrono::microseconds(kPauseBeforeYieldUs);
    const auto spinEnd = start + std::chrono::microseconds(kSpinBeforeSleepUs);
    for (auto now = start; now < spinEnd; now = std::chrono::steady_clock::now()) {
        if (mSafeQueue.Count() > 0) return true;
        if (now < pauseEnd) {
            CpuRelax();
        } else {
            std::this_thread::yield();
        }
    }
    m_nQueueWaiters.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        // The word is read before the queue is looked at: an enqueue after the look bumps it,
        // and the futex call below then returns at once instead of sleeping.
        const uint32_t nSeen = m_nQueuedSignal.load(std::memory_order_seq_cst);
        if (mSafeQueue.Count() > 0) break;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // EAGAIN (the word moved), EINTR, a time-out or a wake: the loop looks at the queue again.
        Futex(m_nQueuedSignal, FUTEX_WAIT_PRIVATE, nSeen, &timeout);
    }
    m_nQueueWaiters.fetch_sub(1, std::memory_order_seq_cst);
    return mSafeQueue.Count() > 0;
}

void SocketEventHandler::ProcessNetMsg(BaseStructRecv& mStruct, IReceiverPtr receiver) {
    if (!receiver) {
        return;  // an id the factory does not know: dropped without a word
    }
    try {
        receiver->Read(mStruct);
        Enqueue(std::move(receiver));
    } catch (const MissingArgumentError& e) {
        MLOG_ERROR_FMT("Read Error:___{0}", e.what());
        const IReceiver& r = *receiver;
        MLOG_ERROR_FMT("Receiver is:____{0}", Util::Format("{0} ({1})", typeid(r).name(), r.MsgID()));
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("Read Error:___{0}", e.what());
    } catch (...) {
        MLOG_ERROR("Read Error:___unknown");
    }
}

void SocketEventHandler::OnEnable() {}
void SocketEventHandler::OnDisable() {}

}  // namespace NetDriver
