#pragma once
#include <memory>
#include <optional>
#include <string>

#include "net/IReceiver.h"
#include "net/ISender.h"
#include "net/LobbyJsonMessages.h"
#include "net/NetJson.h"

namespace NetDriver {

// -- senders (main thread; HandShakeSynSend also on the socket thread) --

class HandShakeSynSend : public ISender {
public:
    int MsgID() const override;
    bool Build(MsgRef data) override;  // a HandShakeSyn
    bool Send(BaseStructSend& send) override;

private:
    const HandShakeSyn* m_pMsg = nullptr;  // borrowed for the send call
};

class HandShakeAckSend : public ISender {
public:
    int MsgID() const override;
    bool Build(MsgRef data) override;  // a HandShakeAck
    bool Send(BaseStructSend& send) override;

private:
    bool m_bBuilt = false;
};

// One shared instance: the heart beat is sent from the main thread only.
class HeartBeatSend : public ISender {
public:
    static const std::shared_ptr<HeartBeatSend>& Instance();
    int MsgID() const override;
    bool Build(MsgRef data) override;  // a HeartBeat
    bool Send(BaseStructSend& send) override;

private:
    bool m_bBuilt = false;
};

// Every other lobby id: Lua's JSON object, encoded by the message protocol.
class MsgLuaSender : public ISender {
public:
    explicit MsgLuaSender(int msgID) : m_nMsgID(msgID) {}
    int MsgID() const override { return m_nMsgID; }
    bool Build(MsgRef data) override;  // keeps a JSON object, else nothing; always true
    // False when Build kept no object: there is nothing that could be encoded.
    bool Send(BaseStructSend& send) override;

private:
    int m_nMsgID;
    std::optional<Json> m_data;
};

// -- receivers (Read on the socket thread, Process on the main thread) --

// The handshake reply. A reply that cannot be read is still queued, so the main thread can close
// the link and tell the player instead of letting the login hang.
class HandShakeSynAckRecv : public IReceiver {
public:
    int MsgID() const override;
    bool Read(BaseStructRecv& mRev) override;
    void Process() override;
    const HandShakeSynAck& Msg() const { return m_msg; }

private:
    HandShakeSynAck m_msg;
    bool m_bReadFailed = false;
};

class PushBeKickedRecv : public IReceiver {
public:
    int MsgID() const override;
    bool Read(BaseStructRecv& mRev) override;  // throws for a notice without reason or code
    void Process() override;                   // UIHelper::BeKicked
    const PushBeKicked& Msg() const { return m_msg; }

private:
    PushBeKicked m_msg;
};

// Every Lua-bound id: handed to the interface as JSON text.
class MsgLuaReceriver : public IReceiver {
public:
    explicit MsgLuaReceriver(int msgID) : m_nMsgID(msgID) {}
    int MsgID() const override { return m_nMsgID; }
    bool Read(BaseStructRecv& mRev) override;
    void Process() override;

private:
    int m_nMsgID;
    std::optional<std::string> m_rawData;  // the text as received
    std::optional<Json> m_data;            // a decoded object, when no text was kept
};

}  // namespace NetDriver
