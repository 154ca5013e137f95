/*
 * Connects the lobby's message kinds to the connection and the game. A sender is used in two
 * steps: Build checks and keeps the message, then Send writes it into the envelope and fails if
 * Build kept nothing. A receiver stores its message in Read on the receiving thread and acts on it
 * in Process on the main thread. The handshake reply does the most: it installs the schemas, sets
 * up the heart beat, sends the acknowledgement and reports completion, in that order.
 */
#include "net/LobbyMsgWrappers.h"

#include <exception>

#include "util/EngineLogger.h"
#include "net/BaseStructRecv.h"
#include "net/BaseStructSend.h"
#include "net/HeartBeatBase.h"
#include "net/LobbyConnection.h"
#include "net/LobbyMsg.h"
#include "net/NetErrors.h"
#include "net/NetSystem.h"
#include "core/Notices.h"
#include "core/WorldContext.h"
#include "net/INetWorld.h"

namespace NetDriver {

int HandShakeSynSend::MsgID() const { return LobbyMsg::HandShakeSyn; }

bool HandShakeSynSend::Build(MsgRef data) {
    // Only the pointer is kept, so the message must stay alive until Send returns.
    m_pMsg = data.As<HandShakeSyn>();
    return m_pMsg != nullptr;
}

bool HandShakeSynSend::Send(BaseStructSend& send) {
    if (m_pMsg == nullptr) {
        return false;
    }
    try {
        send.SetObj(HandShakeSyn::Serialize(*m_pMsg));
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("HandShakeSyn: {0}", e.what());
        // The borrowed pointer is dropped on failure as on success, so no later Send can reach a
        // message that is gone.
        m_pMsg = nullptr;
        return false;
    }
    m_pMsg = nullptr;
    return true;
}

int HandShakeAckSend::MsgID() const { return LobbyMsg::HandShakeAck; }

bool HandShakeAckSend::Build(MsgRef data) {
    m_bBuilt = data.As<HandShakeAck>() != nullptr;
    return m_bBuilt;
}

bool HandShakeAckSend::Send(BaseStructSend& send) {
    if (!m_bBuilt) {
        return false;
    }
    send.SetObj(Json::object());
    return true;
}

const std::shared_ptr<HeartBeatSend>& HeartBeatSend::Instance() {
    // Created on first use and then shared by every caller; the language makes this initialisation
    // thread-safe.
    static const std::shared_ptr<HeartBeatSend> s_instance = std::make_shared<HeartBeatSend>();
    return s_instance;
}

int HeartBeatSend::MsgID() const { return LobbyMsg::HeartBeat; }

bool HeartBeatSend::Build(MsgRef data) {
    m_bBuilt = data.As<HeartBeat>() != nullptr;
    return m_bBuilt;
}

bool HeartBeatSend::Send(BaseStructSend& send) {
    if (!m_bBuilt) {
        return false;
    }
    send.SetEmptyObj();
    return true;
}

bool MsgLuaSender::Build(MsgRef data) {
    const Json* pJson = data.As<Json>();
    // The JSON is copied, so the caller's object need not outlive Build. Anything but an object
    // empties m_data and still returns true: the failure comes from Send, which logs the message
    // id.
    if (pJson != nullptr && pJson->is_object()) {
        m_data = *pJson;
    } else {
        m_data.reset();
    }
    return true;
}

bool MsgLuaSender::Send(BaseStructSend& send) {
    if (!m_data) {
        MLOG_ERROR_FMT("Lua message {0} holds no JSON object", m_nMsgID);
        return false;
    }
    send.SetObj(std::move(*m_data));
    m_data.reset();
    return true;
}

int HandShakeSynAckRecv::MsgID() const { return LobbyMsg::HandShakeSynAck; }

bool HandShakeSynAckRecv::Read(BaseStructRecv& mRev) {
    // A bad reply is recorded instead of thrown, so that Process still runs and can close the link
    // and offer the retry. The message is cleared because the reader may have filled part of it.
    m_bReadFailed = false;
    try {
        HandShakeSynAck::Deserialize(mRev.obj(), m_msg);
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("Read Error:___{0}", e.what());
        m_msg.Clear();
        m_bReadFailed = true;
    }
    return true;
}

namespace {

LobbyConnection* CurrentLobbyConnection() {
    INetWorld* pWorld = INetWorld::Current();
    if (pWorld == nullptr || pWorld->GetNetSystem() == nullptr) {
        return nullptr;
    }
    return pWorld->GetNetSystem()->GetLobbyConnection();
}

}  // namespace

void HandShakeSynAckRecv::Process() {
    LobbyConnection* pConn = CurrentLobbyConnection();
    if (m_bReadFailed || m_msg.Code != RES_OK || pConn == nullptr) {
        MLOG_ERROR("Handshake error! Please check your handshake config.");
        if (m_bReadFailed) {
            MLOG_ERROR("Handshake reply could not be read");
        } else {
            MLOG_ERROR_FMT("Handshake code {0}", m_msg.Code);
        }
        // Staying connected without schemas, acknowledgement or heart beat would leave the login
        // hanging with nothing on screen: close the link and offer the retry.
        if (pConn != nullptr) {
            pConn->ActiveClose();
            // The callback captures nothing and looks the world up again, so it does not touch a
            // world that has left by the time it runs.
            Engine::Notices().ReconnectLobbyFail([] {
                if (INetWorld* pWorld = INetWorld::Current()) {
                    pWorld->RetryConnectInLobby();
                }
            });
        }
        return;
    }
    const HandShakeSynAck::SysObj& sys = m_msg.Sys;
    if (m_msg.HasSys && sys.HasProtos) {
        // Must come before any request is sent on this link, because it restarts the ids and
        // empties the pending table. A reply without schemas installs empty ones, so those of an
        // earlier handshake do not stay in force.
        pConn->InitProtocol(sys.Protos.Server, sys.Protos.Client);
    } else {
        pConn->InitProtocol(Json::object(), Json::object());
    }
    const int nLimit = (m_msg.HasUser && m_msg.User.HasLv) ? m_msg.User.Lv : 0;
    // On false the schemas are already installed, but the heart beat is not started and no
    // acknowledgement goes out.
    if (!Engine::Notices().GetLobbyVersion(nLimit)) {
        return;  // what the player sees is the scripts' decision
    }
    if (m_msg.HasSys && sys.HasHeartbeat && pConn->HeartBeat() != nullptr) {
        // An interval of 30 sets up and starts the beat; 0 or less only passes the value to Init
        // and leaves the beat unstarted here.
        pConn->HeartBeat()->Init(static_cast<float>(sys.Heartbeat), 1.0f);
        if (sys.Heartbeat > 0) {
            pConn->HeartBeat()->Start();
        }
    }
    // Its id 10003 is above MaxRouteID, so it goes out as bare {} whatever schemas were just
    // installed.
    pConn->SendMessage(LobbyMsg::HandShakeAck, HandShakeAck{});
    Engine::Notices().LoginHandShakeComplete();
}

int PushBeKickedRecv::MsgID() const { return LobbyMsg::PushBeKicked; }

bool PushBeKickedRecv::Read(BaseStructRecv& mRev) {
    // Unlike the handshake reply, a read error is left to the caller as an exception.
    PushBeKicked::Deserialize(mRev.obj(), m_msg);
    return true;
}

void PushBeKickedRecv::Process() { Engine::Notices().BeKicked(); }

bool MsgLuaReceriver::Read(BaseStructRecv& mRev) {
    // Both fields are overwritten on every read, so a reused receiver keeps nothing of its
    // previous message.
    m_rawData = mRev.rawObj();
    if (mRev.obj().is_object()) {
        m_data = mRev.obj();
    } else {
        m_data.reset();
    }
    return true;
}

void MsgLuaReceriver::Process() {
    // Id 0 is the route Decode gives a push whose route came as text; such a message is not passed
    // to the scripts.
    if (m_nMsgID == 0) {
        return;
    }
    // The received text is preferred over the parsed object; when neither is there, nothing is
    // reported.
    if (m_rawData) {
        Engine::Notices().OnLobbyNetMsg(m_nMsgID, *m_rawData);
    } else if (m_data) {
        Engine::Notices().OnLobbyNetMsg(m_nMsgID, *m_data);
    }
}

}  // namespace NetDriver
