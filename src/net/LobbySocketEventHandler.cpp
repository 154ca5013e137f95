/*
 * Cuts the incoming byte stream into packages and routes each by its type and the current protocol
 * state. ProcessBytes gathers header and body, ProcessMessage decodes the package, and data goes
 * on through DispatchData and, for batches, DispatchBatch. Messages for receivers all leave
 * through Dispatch. OnConnected starts the handshake, its reply switches the state to working, and
 * a dispatched kick or Clear switches it to closed. OnDisconnect reads that state to decide
 * whether to reconnect.
 */
#include "net/LobbySocketEventHandler.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "util/EngineLogger.h"
#include "net/BaseStructRecv.h"
#include "net/GameLobbySocketReceiverFactory.h"
#include "net/HeartBeatBase.h"
#include "net/LobbyConnection.h"
#include "net/LobbyJsonMessages.h"
#include "net/LobbyMessageProtocol.h"
#include "net/LobbyMsg.h"
#include "net/LobbyWireCodec.h"
#include "net/PackageProtocol.h"
#include "net/SocketReceiverFactory.h"

namespace NetDriver {

namespace {

// Text that does not parse, or parses to something other than an object, gives JSON null instead
// of an error. A handshake reply or kick with such a body is therefore still dispatched, and its
// receiver decides what to do.
Json ParseObject(const uint8_t* data, size_t size) {
    std::optional<Json> parsed = ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed && parsed->is_object()) {
        return std::move(*parsed);
    }
    return nullptr;
}

}  // namespace

LobbySocketEventHandler::LobbySocketEventHandler(Connection* connection) : SocketEventHandler(connection) {}

// Null when there is no context or when it is another kind of connection, so callers check the
// result before use.
LobbyConnection* LobbySocketEventHandler::Conn() const { return dynamic_cast<LobbyConnection*>(Context()); }

bool LobbySocketEventHandler::Initialize() {
    m_transportState = TransportState::readHead;
    return true;
}

// Resets reassembly to the start of a header, so bytes of a half-read package cannot be joined to
// the next link's stream.
void LobbySocketEventHandler::Clear() {
    SocketEventHandler::Clear();
    m_buffer.clear();
    // Clearing alone keeps the capacity; this asks for the memory back.
    m_buffer.shrink_to_fit();
    m_bufferOffset = 0;
    m_pkgLength = 0;
    m_transportState = TransportState::readHead;
    // With closed stored, an OnDisconnect that comes later does not call Reconnect.
    m_state.store(static_cast<int>(ProtocolState::closed), std::memory_order_release);
}

void LobbySocketEventHandler::OnRead(const uint8_t* bytes, int index, int length) {
    // The socket always delivers from index 0, so the end position equals the byte count.
    ProcessBytes(bytes, index, length);
}

// limit is an end position, not a count. Progress lives in the members, so a package may be split
// anywhere. For a 9-byte package read as 3 and then 6 bytes, the first call stores 3 header bytes;
// the second takes 1 more, finds a body length of 5 and completes the package with the remaining
// 5.
void LobbySocketEventHandler::ProcessBytes(const uint8_t* bytes, int offset, int limit) {
    if (bytes == nullptr || offset < 0 || limit < offset) {
        return;
    }
    // A loop, not recursion: one read may carry any number of packages.
    while (true) {
        if (m_transportState == TransportState::closed) {
            return;
        }
        const int avail = limit - offset;
        if (m_transportState == TransportState::readHead) {
            const int need = HeadLength - m_bufferOffset;
            if (avail < need) {
                std::copy(bytes + offset, bytes + limit, m_headBuffer.begin() + m_bufferOffset);
                m_bufferOffset += avail;
                return;
            }
            std::copy(bytes + offset, bytes + offset + need, m_headBuffer.begin() + m_bufferOffset);
            offset += need;
            // The length is big-endian in bytes 1 to 3 and excludes the header: 00 01 02 means 258
            // body bytes. Its maximum of 16777215 plus HeadLength still fits an int.
            m_pkgLength = (m_headBuffer[1] << 16) | (m_headBuffer[2] << 8) | m_headBuffer[3];
            m_buffer.clear();
            m_buffer.reserve(std::min<size_t>(static_cast<size_t>(m_pkgLength) + HeadLength, kGrowStep));
            m_buffer.insert(m_buffer.end(), m_headBuffer.begin(), m_headBuffer.end());
            m_bufferOffset = HeadLength;
            m_transportState = TransportState::readBody;
            continue;  // an empty body completes now, even when no byte follows
        }
        // m_bufferOffset already includes the header here, so both sides count it and an empty
        // body gives 0.
        const int need = m_pkgLength + HeadLength - m_bufferOffset;
        if (avail < need) {
            m_buffer.insert(m_buffer.end(), bytes + offset, bytes + limit);
            m_bufferOffset += avail;
            return;
        }
        m_buffer.insert(m_buffer.end(), bytes + offset, bytes + offset + need);
        offset += need;
        // The package leaves the member before dispatch, so nothing reached from ProcessMessage
        // can alter the bytes being decoded. The capacity test after the call relies on this swap
        // having left m_buffer without storage.
        std::vector<uint8_t> package;
        package.swap(m_buffer);
        ProcessMessage(package);
        // Its storage reads the next package: a steady link (the heartbeats) then reads without
        // the heap. Not after a close, which gives the memory back, nor a package past the usual size.
        if (m_transportState != TransportState::closed && m_buffer.capacity() == 0 && package.capacity() <= kGrowStep) {
            package.clear();
            m_buffer.swap(package);
        }
        m_bufferOffset = 0;
        m_pkgLength = 0;
        if (m_transportState != TransportState::closed) {
            m_transportState = TransportState::readHead;
        }
        if (offset >= limit) {
            return;
        }
    }
}

// Pairs the envelope with the receiver that the connection's factory gives for the id. Without a
// context or a factory the message is dropped silently.
void LobbySocketEventHandler::Dispatch(int msgID, BaseStructRecv& envelope) {
    Connection* pConn = Context();
    if (pConn == nullptr || pConn->ReceiverFactory() == nullptr) {
        return;
    }
    ProcessNetMsg(envelope, pConn->ReceiverFactory()->CreateReceiver(msgID));
}

// Handshake replies, heart beats and data count only in their matching state, while a kick is
// accepted in any state. What no branch takes, such as data before the handshake is done, falls
// through to the error log.
void LobbySocketEventHandler::ProcessMessage(const std::vector<uint8_t>& bytes) {
    std::optional<Package> pkg = PackageProtocol::decode(bytes);
    if (!pkg) {
        return;
    }
    const ProtocolState state = GetProtocolState();
    const uint8_t type = static_cast<uint8_t>(pkg->type);
    try {
        if (pkg->type == PackageType::PKG_HANDSHAKE && state == ProtocolState::handshaking) {
            BaseStructRecv envelope(LobbyMsg::HandShakeSynAck);
            envelope.SetObj(ParseObject(pkg->body.data(), pkg->body.size()));
            Dispatch(LobbyMsg::HandShakeSynAck, envelope);
            // Stored after the dispatch, so an exception on the way leaves the state at
            // handshaking. A reply whose body was no object still gets here, since judging it is
            // left to the receiver.
            m_state.store(static_cast<int>(ProtocolState::working), std::memory_order_release);
            return;
        }
        if (pkg->type == PackageType::PKG_HEARTBEAT && state == ProtocolState::working) {
            if (Connection* pConn = Context(); pConn != nullptr && pConn->HeartBeat() != nullptr) {
                pConn->HeartBeat()->OnHeartBeatRecv(0);
            }
            return;
        }
        if (pkg->type == PackageType::PKG_DATA && state == ProtocolState::working) {
            DispatchData(pkg->body);
            return;
        }
        if (pkg->type == PackageType::PKG_KICK) {
            BaseStructRecv envelope(LobbyMsg::PushBeKicked);
            envelope.SetObj(ParseObject(pkg->body.data(), pkg->body.size()));
            Dispatch(LobbyMsg::PushBeKicked, envelope);
            // OnDisconnect finds closed when the link drops after this and does not reconnect.
            m_state.store(static_cast<int>(ProtocolState::closed), std::memory_order_release);
            // The kick also rules out the reconnect a later failed send would ask for.
            if (Connection* pConn = Context()) {
                pConn->MarkClosedByServer();
            }
            return;
        }
    } catch (const std::exception& e) {
        // A failing message costs only itself: ProcessBytes resets its counters and goes on with
        // the next package.
        MLOG_ERROR_FMT("Read Error:___{0}", e.what());
        return;
    }
    const char* name = PackageTypeName(type);
    if (name != nullptr) {
        MLOG_ERROR_FMT("!!!Lobby Message Package Error type={0}", name);
    } else {
        MLOG_ERROR_FMT("!!!Lobby Message Package Error type={0}", static_cast<int>(type));
    }
}

void LobbySocketEventHandler::DispatchData(const std::vector<uint8_t>& body) {
    LobbyConnection* pConn = Conn();
    if (pConn == nullptr || pConn->MessageProtocol() == nullptr) {
        return;
    }
    std::optional<Message> msg = pConn->MessageProtocol()->Decode(body);
    // Only responses and pushes have a receiver to go to; other message types end here without a
    // log line.
    if (!msg || (msg->type != MessageType::MSG_RESPONSE && msg->type != MessageType::MSG_PUSH)) {
        return;
    }
    // Logged before the payload is moved into the envelope, which would leave nothing to print.
    // The received text is preferred to writing the object out again.
    MLOG_NET_FMT("Lobby recv {0}: {1}", msg->routeId, msg->rawData ? *msg->rawData : (msg->data ? JsonToText(*msg->data) : ""));
    if (msg->routeId == PACKAGE_PUSH_ID) {
        DispatchBatch(*msg);
        return;
    }
    BaseStructRecv envelope(msg->routeId);
    if (msg->data) {
        envelope.SetObj(std::move(*msg->data));
    }
    envelope.SetRawObj(std::move(msg->rawData));
    Dispatch(msg->routeId, envelope);
}

// Unpacks one push into several messages, dispatched in array order as if each had come alone. An
// unusable element is logged and skipped and the rest go on, but an exception ends the whole batch
// in ProcessMessage's handler.
void LobbySocketEventHandler::DispatchBatch(const Message& msg) {
    Json root;
    if (msg.data) {
        root = *msg.data;
    } else if (msg.rawData) {
        root = ParseObject(reinterpret_cast<const uint8_t*>(msg.rawData->data()), msg.rawData->size());
    }
    // Points into root, which must therefore outlive the loop over the elements.
    const Json* packages = nullptr;
    if (root.is_object()) {
        auto it = root.find("packages");
        if (it != root.end() && it->is_array()) {
            packages = &*it;
        }
    }
    if (packages == nullptr) {
        MLOG_ERROR("Lobby batch push without \"packages\" dropped");
        return;
    }
    for (const Json& element : *packages) {
        const Json* type = nullptr;
        const Json* data = nullptr;
        if (element.is_object()) {
            auto t = element.find("type");
            auto d = element.find("data");
            // Only a JSON integer counts as an id: "12" as text or 12.0 leaves type null, and the
            // element is skipped.
            type = (t != element.end() && t->is_number_integer()) ? &*t : nullptr;
            data = d != element.end() ? &*d : nullptr;
        }
        if (type == nullptr || data == nullptr) {
            MLOG_ERROR("Lobby batch element without \"type\" or \"data\" skipped");
            continue;
        }
        // Kept in 64 bits until the range is checked: 4294967297 cast straight to a 32-bit int
        // would become 1 and pass for another id.
        const int64_t nId = JsonToInt64(*type);
        // A batch carries pushes for the scripts only: a handshake reply or kick notice smuggled
        // into one must not reach the client's own receivers.
        if (nId < 0 || nId > 0xFFFF || !GameLobbySocketReceiverFactory::IsLuaMsg(static_cast<int>(nId))) {
            MLOG_ERROR_FMT("Lobby batch element with id {0} skipped", nId);
            continue;
        }
        // The element's value is taken as it stands: a JSON string is a string, even when its
        // text would parse as an object, so it gives no object.
        if (!data->is_object()) {
            MLOG_ERROR_FMT("Lobby batch element {0} without an object skipped", nId);
            continue;
        }
        BaseStructRecv envelope(static_cast<int>(nId));
        envelope.SetObj(*data);
        Dispatch(static_cast<int>(nId), envelope);
    }
}

void LobbySocketEventHandler::OnConnected() {
    // Set before the send, because the reply may arrive on the socket thread at once and is
    // accepted only while handshaking.
    m_state.store(static_cast<int>(ProtocolState::handshaking), std::memory_order_release);
    LobbyConnection* pConn = Conn();
    if (pConn == nullptr) {
        return;
    }
    HandShakeSyn syn;
    syn.Sys = HandShakeSyn::SysObj{kClientVersion, kClientType};
    syn.User = HandShakeSyn::UserObj{};
    // A local message is enough, as HandShakeSynSend borrows its pointer only for the duration of
    // the send.
    pConn->SendMessage(LobbyMsg::HandShakeSyn, syn);
}

// Reconnects whatever the protocol state is, unlike OnDisconnect. The message protocol is cleared
// first, before a new attempt can use it.
void LobbySocketEventHandler::OnConnectFail(SocketErrorType) {
    LobbyConnection* pConn = Conn();
    if (pConn == nullptr) {
        return;
    }
    if (pConn->MessageProtocol() != nullptr) {
        pConn->MessageProtocol()->Clear();
    }
    pConn->Reconnect();
}

void LobbySocketEventHandler::OnDisconnect(SocketErrorType) {
    LobbyConnection* pConn = Conn();
    if (pConn == nullptr) {
        return;
    }
    if (pConn->MessageProtocol() != nullptr) {
        pConn->MessageProtocol()->Clear();
    }
    // After a kick or Clear the state is closed and the link stays down; a drop in any other
    // state, even during the handshake, asks for a new one.
    if (GetProtocolState() != ProtocolState::closed) {
        pConn->Reconnect();
    }
}

}  // namespace NetDriver
