#include "net/SocketEventHandler.h"

#include <chrono>
#include <exception>
#include <thread>
#include <typeinfo>

#include "core/EngineLogger.h"
#include "core/GameInstance.h"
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
    Engine::GameInstance::RunningCall call;  // a script may leave the world from this message's notices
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
